/*
 * Turns a siren activation into one stored row of sirene: each of the eight day flags becomes an S
 * or N field, and a description is built from the words of the chosen days, beside the hour and
 * duration as typed.
 */
#include "siren.h"

#include "db/data_module.h"

namespace keldo::registry {

namespace {

// Index i names the same day in both tables, in SirenDays order; the last word has no trailing
// space.
constexpr const char* kDayFields[kSirenDays] = {"dom", "seg", "ter", "qua",
                                                "qui", "sex", "sab", "fer"};
constexpr const char* kDayWords[kSirenDays] = {"Dom ", "Seg ", "Ter ", "Qua ",
                                               "Qui ", "Sex ", "Sab ", "Fer"};

} // namespace

QString sirenDescription(const SirenDays& days) {
    QString out;
    // Monday plus holidays gives "Seg Fer"; no days gives an empty description.
    for (int i = 0; i < kSirenDays; ++i)
        if (days[i])
            out += QLatin1String(kDayWords[i]);
    return out;
}

void addSirenActivation(db::TDDados& dm, const SirenActivation& a) {
    db::Table& sirene = *dm.tbSirene;
    // The row is appended before its fields are set; post stores it or throws, leaving it in
    // insert state.
    sirene.append();
    QVariantMap values{{QStringLiteral("duracao"), a.duracao},
                       {QStringLiteral("hora"), a.hora},
                       {QStringLiteral("descricao"), sirenDescription(a.days)}};
    for (int i = 0; i < kSirenDays; ++i)
        values.insert(QLatin1String(kDayFields[i]),
                      a.days[i] ? QStringLiteral("S") : QStringLiteral("N"));
    sirene.setFields(values);
    sirene.post();
}

} // namespace keldo::registry
