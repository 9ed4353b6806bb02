/*
 * Adds and removes rows of grupof through tbGrupof, and after each change closes and opens
 * qyGrupof so that query lists the employee's bands anew.
 */
#include "time_bands.h"

#include "db/data_module.h"

namespace keldo::registry {

namespace {

void reopen(db::Query& q) {
    q.close();
    q.open();
}

} // namespace

bool addBandToEmployee(db::TDDados& dm, const QString& matricula, const QString& faixa) {
    db::Table& grupof = *dm.tbGrupof;
    // An existing pair returns false without writing or reopening anything.
    if (grupof.findKey({matricula, faixa}))
        return false;
    grupof.append();
    try {
        grupof.setFields(
            {{QStringLiteral("matricula"), matricula}, {QStringLiteral("faixa"), faixa}});
        grupof.post();
    } catch (...) {
        grupof.cancel();
        throw;
    }
    grupof.refresh();
    reopen(*dm.qyGrupof);
    return true;
}

bool removeBandFromEmployee(db::TDDados& dm, const QString& matricula, const QString& faixa) {
    db::Table& grupof = *dm.tbGrupof;
    if (!grupof.findKey({matricula, faixa}))
        return false;
    // deleteRecord acts on the row findKey just found.
    grupof.deleteRecord();
    reopen(*dm.qyGrupof);
    return true;
}

} // namespace keldo::registry
