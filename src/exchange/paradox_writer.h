// Rows written as a Paradox table with pxlib's writer: the data file, and a
// ".mb" file beside it when the table has memo fields. The tests and the
// migration benchmark make their Windows-era installations with it, so
// that no file of another program is needed to try the migration.
//
//   ParadoxWriter w("/tmp/DADOS/FUNCIONA.DB", paradoxFieldsFor(*db::deliveredTable("funciona")),
//   850); w.append({"1001", "João", ...});   // a null QVariant leaves the field empty w.finish();
//
// Plain Qt Core: no widgets.
#pragma once

#include "paradox_reader.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace keldo::db {
struct TableDef;
}

namespace keldo::exchange {

// The fields a table of the delivered schema had as a Paradox table: text
// as alpha of its width, memo as a memo blob, small integers as short,
// integers as long, dates, times and date-times as their own types.
QList<ParadoxField> paradoxFieldsFor(const db::TableDef& table);

class ParadoxWriter {
public:
    // Creates the data file (and the ".mb" file beside it, same base name,
    // extension in the case of the data file's), the header naming
    // `codePage`. Throws ExchangeError naming the file.
    ParadoxWriter(const QString& dataFile, const QList<ParadoxField>& fields, int codePage);
    ~ParadoxWriter();
    ParadoxWriter(const ParadoxWriter&) = delete;
    ParadoxWriter& operator=(const ParadoxWriter&) = delete;

    // Appends one record, a value per field in order: text (converted to the
    // code page, cut to the field's bytes), numbers, bool, QDate, QTime,
    // QDateTime, QByteArray. Throws ExchangeError.
    void append(const QVariantList& values);
    // Closes the files; the destructor does it too, without reporting.
    void finish();

private:
    struct Px;
    QByteArray encode(const QString& text) const;
    std::unique_ptr<Px> px_;
    QList<ParadoxField> fields_;
    QByteArray record_;
    QString file_;
};

} // namespace keldo::exchange
