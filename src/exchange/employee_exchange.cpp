/*
 * Moves employees between the funciona table and fixed-width Windows-1252 text files. Export
 * streams rows through qyExporta, filtered to one company when its name resolves to a code. Each
 * row is written as matricula, codigo and nome columns of fixed width, ending in CRLF. Import
 * reads six positions and sizes from an ini section and slices each line by bytes. It cuts the
 * values to the table's field widths, skips matriculas already registered, and inserts the rest in
 * transactions of kImportBatchRows rows. When a line stops the import, the rows read before it
 * stay stored.
 */
#include "employee_exchange.h"

#include "db/data_module.h"
#include "db/database.h"
#include "platform/cp1252.h"
#include "platform/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace keldo::exchange {

namespace {

// readImportSettings and writeImportSettings share this section, so settings that are written are
// the ones read back.
constexpr const char* kSettingsSection = "CORDENADAS";

// Windows-1252 bytes of value cut or padded to exactly width bytes. The
// conversion comes first, so that the width counts the characters of the
// file (one byte each) and not those of the program's text.
void appendColumn(std::string& line, const QString& value, int width) {
    QByteArray bytes = toCp1252(value);
    // CR and LF become spaces, so a value cannot split a record across two lines.
    bytes.replace('\r', ' ').replace('\n', ' ');
    // truncate=true cuts an over-long value, so each column is exactly its width. With width 5,
    // "Ana" becomes "Ana  " and "Alexandre" becomes "Alexa".
    bytes = bytes.leftJustified(width, ' ', true);
    line.append(bytes.constData(), std::size_t(bytes.size()));
}

QString fromCp1252(std::string_view bytes) {
    return QString::fromStdString(platform::cp1252ToUtf8(bytes));
}

} // namespace

// ---------------------------------------------------------------- export

std::string employeeExportLine(const QString& matricula, const QString& codigo,
                               const QString& nome) {
    std::string line;
    // The columns are joined with no separator, in the order matricula, codigo, nome.
    line.reserve(kEmployeeLineLength);
    appendColumn(line, matricula, kExportMatriculaWidth);
    appendColumn(line, codigo, kExportCodigoWidth);
    appendColumn(line, nome, kExportNomeWidth);
    return line;
}

QString exportFileName(const QString& chosen) {
    return withDefaultExtension(chosen, QStringLiteral(".txt"));
}

int exportEmployees(db::TDDados& dm, const QString& companyText, const QString& fileName,
                    const ExportProgress& progress) {
    ExportFile file(exportFileName(fileName));

    const std::optional<int> code = companyCodeByName(dm, companyText);
    // A company name that resolves to no code exports every employee rather than none.
    const bool filtered = code.has_value();
    db::Query& q = *dm.qyExporta;
    q.close();
    // The where clause is appended only when filtering, and the code is bound to :pemp.
    QStringList sql{QStringLiteral("select"), QStringLiteral("* from funciona")};
    if (filtered)
        sql << QStringLiteral("where empresa = :pemp");
    q.setSql(sql);
    if (filtered)
        q.setParam(QStringLiteral("pemp"), *code);

    // The rows stream one way and none is kept; the total for the progress
    // is counted first.
    const int total =
        dm.database()
            .scalar(filtered ? QStringLiteral("select count(*) from funciona where empresa = ?")
                             : QStringLiteral("select count(*) from funciona"),
                    filtered ? QVariantList{*code} : QVariantList{})
            .toInt();
    int count = 0;
    int matricula = -1, codigo = -1, nome = -1;
    q.forEachRow([&](const db::Row& r) {
        // The field indexes are looked up once, on the first row, and reused for every later row;
        // -1 means not yet looked up.
        if (matricula < 0) {
            matricula = q.fieldIndex(QStringLiteral("matricula"));
            codigo = q.fieldIndex(QStringLiteral("codigo"));
            nome = q.fieldIndex(QStringLiteral("nome"));
        }
        std::string line = employeeExportLine(db::valueText(r.values.value(matricula)),
                                              db::valueText(r.values.value(codigo)),
                                              db::valueText(r.values.value(nome)));
        file.buffer().append(line.data(), qsizetype(line.size())).append("\r\n");
        file.flushIfFull();
        ++count;
        if (progress)
            progress(count, std::max(total, count));
        return true;
    });
    file.commit();
    return count;
}

// ---------------------------------------------------------------- import

ImportColumnTexts readImportSettings(const platform::IniFile& ini) {
    ImportColumnTexts t;
    for (const ImportSettingKey& k : kImportSettingKeys)
        t.*k.text = QString::fromStdString(ini.readString(kSettingsSection, k.key, "1"));
    return t;
}

void writeImportSettings(platform::IniFile& ini, const ImportColumnTexts& t) {
    for (const ImportSettingKey& k : kImportSettingKeys)
        ini.writeString(kSettingsSection, k.key, (t.*k.text).toStdString());
}

ImportColumns parseImportColumns(const ImportColumnTexts& t) {
    auto number = [](const QString& text, const char* label) {
        bool ok = false;
        // Surrounding blanks are ignored. Empty or non-numeric text throws an error that names the
        // field through its label.
        const int n = text.trimmed().toInt(&ok, 10);
        if (!ok)
            throw ExchangeError(QString::fromUtf8(label) +
                                QStringLiteral(" não é um valor inteiro válido!"));
        return n;
    };
    ImportColumns c;
    c.posNome = number(t.posNome, "Posição do nome");
    c.posMat = number(t.posMat, "Posição da matrícula");
    c.posCod = number(t.posCod, "Posição do código");
    c.tamNome = number(t.tamNom, "Tamanho do nome");
    c.tamMat = number(t.tamMat, "Tamanho da matrícula");
    c.tamCod = number(t.tamCod, "Tamanho do código");
    return c;
}

std::string_view sliceColumn(std::string_view line, int position, int size) {
    // Positions are 1-based, and a position below 1 starts at the first byte. A size below 1, or a
    // start past the end, gives an empty slice. Trailing spaces are dropped: position 3, size 4 of
    // "AB12  X" gives "12".
    if (size < 1)
        return {};
    const std::size_t start = position < 1 ? 0 : std::size_t(position) - 1;
    if (start >= line.size())
        return {};
    std::string_view slice = line.substr(start, std::size_t(size));
    const std::size_t end = slice.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : slice.substr(0, end + 1);
}

ImportSlices sliceImportLine(std::string_view line, const ImportColumns& c) {
    // Each slice is cut by bytes before it is decoded, so positions and sizes count file bytes,
    // not characters.
    return {fromCp1252(sliceColumn(line, c.posNome, c.tamNome)),
            fromCp1252(sliceColumn(line, c.posMat, c.tamMat)),
            fromCp1252(sliceColumn(line, c.posCod, c.tamCod))};
}

bool readImportLine(QIODevice& file, std::string& line) {
    // atEnd is checked first so the normal end is not mistaken for the read error tested below.
    if (file.atEnd())
        return false;
    const QByteArray bytes = file.readLine();
    if (bytes.isEmpty())
        return false; // a read error; the caller asks the device
    qsizetype n = bytes.size();
    // Only a final LF, and a CR just before it, are removed; a CR anywhere else stays in the line.
    if (n > 0 && bytes[n - 1] == '\n') {
        --n;
        if (n > 0 && bytes[n - 1] == '\r')
            --n;
    }
    line.assign(bytes.constData(), std::size_t(n));
    return true;
}

int importEmployees(db::TDDados& dm, const ImportColumns& columns, const QString& fileName,
                    ImportProgress* progress) {
    ImportProgress local;
    // at is the caller's progress when one is given and a local otherwise. It is reset so that
    // line and stored start at zero.
    ImportProgress& at = progress ? *progress : local;
    at = {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                .arg(fileName, file.errorString()));
    db::Table& funcs = *dm.tbFuncs;
    if (!funcs.isActive())
        funcs.open();
    db::Database& db = *funcs.database();
    // The import leaves tbFuncs in matricula order on the last row it
    // stored; a failure (a refused line too) puts order and row back.
    db::OrderGuard guard(funcs);
    funcs.setIndexFieldNames(QStringLiteral("Matricula"));
    // Values are cut to their fields as the dataset cuts them; the matricula
    // looked up must be too, or a long slice would never be found and come
    // back as a key violation on the next import of the same file.
    auto width = [&](const char* field) { return funcs.fieldByName(QLatin1String(field)).size(); };
    // Each width is the dataset field's size. cut() leaves the text whole when the size is 0 or
    // less.
    const int matriculaWidth = width("matricula"), nomeWidth = width("nome"),
              codigoWidth = width("codigo");
    auto cut = [](QString& text, int w) {
        if (w > 0)
            text.truncate(w);
    };
    // The registered matriculas, read once: bounded by the employees, where a
    // look-up per line would cost a statement per line.
    QSet<QString> registered;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT matricula FROM funciona"));
        while (q.next())
            registered.insert(q.value(0).toString());
    }
    const QString insertSql = QStringLiteral(
        "INSERT INTO funciona (matricula, nome, codigo, ACESSO) VALUES (?, ?, ?, 0)");

    int count = 0, pending = 0;
    QString last;
    // Commits the open transaction and publishes count as stored. It does nothing when no row is
    // pending, so it is safe both after a full batch and at the end.
    auto commitBatch = [&] {
        if (pending == 0)
            return;
        db.commit();
        at.stored = count;
        pending = 0;
    };
    std::string line;
    try {
        while (readImportLine(file, line)) {
            ++at.line;
            // A NUL byte stops the whole import and names the line, instead of being stored.
            if (line.find('\0') != std::string::npos)
                throw ExchangeError(
                    QStringLiteral("A linha %1 de %2 contém um caractere nulo; a importação "
                                   "parou nela.")
                        .arg(at.line)
                        .arg(fileName));
            ImportSlices s = sliceImportLine(line, columns);
            cut(s.matricula, matriculaWidth);
            // The set also holds matriculas inserted earlier from this file, so a matricula
            // repeated in the file is inserted once and later copies are skipped.
            if (registered.contains(s.matricula))
                continue;
            cut(s.nome, nomeWidth);
            cut(s.codigo, codigoWidth);
            // For the first row of a batch this runs before begin(), so refusing that row leaves
            // no transaction open.
            dm.checkEmployee(s.matricula, s.nome, s.codigo);
            if (pending == 0)
                db.begin();
            // Every imported employee gets ACESSO 0.
            db.execPrepared(insertSql, {s.matricula, s.nome, s.codigo}).finish();
            registered.insert(s.matricula);
            last = s.matricula;
            ++count;
            // Rows share one transaction until kImportBatchRows are pending: one statement per
            // line, but one commit per batch.
            if (++pending == kImportBatchRows)
                commitBatch();
        }
        // readImportLine returns false both at the end and on a read error; the device's error
        // state tells the two apart.
        if (file.error() != QFileDevice::NoError)
            throw ExchangeError(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                                    .arg(fileName, file.errorString()));
        commitBatch();
    } catch (...) {
        // The employees before the stopping line stay, as they would have
        // had each been stored on its own.
        if (pending > 0) {
            // If this commit fails, the batch is rolled back, and the original exception is
            // rethrown rather than the commit's.
            try {
                commitBatch();
            } catch (const db::DbError&) {
                db.rollback();
            }
        }
        throw;
    }
    // When nothing was stored, last is empty and the table is not repositioned.
    if (!last.isEmpty())
        funcs.findKey({last});
    guard.keep();
    return count;
}

} // namespace keldo::exchange
