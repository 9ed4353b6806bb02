/*
 * Builds the shared data module: the constructor creates every table and query component, keeps
 * each in tables_ or queries_ so the destructor and bindComponents reach them all, and installs
 * the row rules of tbFuncs, tbEmpresas and tbFaixaH. A rule that rejects a change goes through
 * refuse(), which tells the operator when a sink is set and then throws Refusal. The alias
 * connection opens lazily in database(). The start-up methods fill session_ and bind the
 * components; several read what an earlier one stored, so they must run in the header's order. The
 * free-code searches reopen tbAux on the table they search.
 */
#include "data_module.h"

#include "database.h"
#include "location.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>

namespace keldo::db {

TDDados::TDDados(platform::EngineConfig& engine, QObject* parent)
    : QObject(parent), engine_(engine) {
    setObjectName(QStringLiteral("DDados"));
    // table() registers the component in tables_. An empty table name, as for tbAux and tbTemp,
    // leaves the name unset: firstFree* set tbAux's, and bindTemporary gives tbTemp its own
    // database.
    tbFuncs = table("tbFuncs", "funciona");
    tbFuncs->setIndexFieldNames(QStringLiteral("nome"));
    dsFuncs = new DataSource(this);
    dsFuncs->setObjectName(QStringLiteral("dsFuncs"));
    dsFuncs->setDataSet(tbFuncs);
    tbEmpresas = table("tbEmpresas", "empresa");
    tbEmpresas->setIndexFieldNames(QStringLiteral("nome"));
    tbFaixaH = table("tbFaixaH", "faixa");
    tbGrupof = table("tbGrupof", "grupof");
    tbGrupof->setIndexFieldNames(QStringLiteral("matricula;faixa"));
    tbFeriados = table("tbFeriados", "feriados");
    tbMens = table("tbMens", "mens");
    tbPermisso = table("tbPermisso", "permisso");
    tbSirene = table("tbSirene", "sirene");
    tbRegistros = table("tbRegistros", "registro");
    tbLayOut = table("tbLayOut", "layoutar");
    tbAux = table("tbAux", "");
    tbTemp = table("tbTemp", "");
    qyTemp = query("qyTemp", {});
    // The SQL is given as a list of lines; setMasterSource below ties the query to dsFuncs, the
    // source over tbFuncs.
    qyGrupof = query("qyGrupof", {"select grupof.faixa,", "faixa.descricao,", "faixa.cod_faixa,",
                                  "grupof.matricula from grupof, faixa",
                                  "where grupof.faixa = faixa.cod_faixa and grupof.matricula = "
                                  ":matricula"});
    qyGrupof->setMasterSource(dsFuncs);
    qyPontos = query("qyPontos", {"Select * from registro where",
                                  ":matricula = matricula and data = :diaponto", "order by hora"});
    qyPontos->setMasterSource(dsFuncs);
    qyExporta = query("qyExporta", {"select registro.data, registro.hora, registro.matricula,",
                                    "funciona.matricula, funciona.nome from registro, funciona",
                                    "where registro.matricula = funciona.matricula",
                                    "and registro.data between :dini and :dfim"});
    qyEmpresas = query("qyEmpresas", {"select * from empresa where codigo = :empresa"});
    qyAux = query("qyAux", {"Select * from registro where matricula = :matricula"});
    qySQL = query("qySQL", {});
    qyApaga = query("qyApaga", {});
    qyPontos2 = query("qyPontos2", {});
    qyFuncs = query("qyFuncs", {});
    qyCria = query("qyCria", {});
    // The rules come last because their lambdas dereference tbFuncs, dsFuncs, tbEmpresas and
    // tbFaixaH, which must exist by then.
    installEmployeeRules();
    installCompanyRules();
    installBandRules();
}

// The rules of employee rows hold whichever window (or import) changes
// tbFuncs, so they live here rather than in the employee window.
void TDDados::installEmployeeRules() {
    // Every new employee row starts with acesso at 0 before the operator edits it.
    tbFuncs->afterInsert.add(
        [](DataSet& ds) { ds.fieldByName(QStringLiteral("acesso")).setValue(0); });
    tbFuncs->beforePost.add([this](DataSet& ds) {
        checkEmployee(ds.fieldByName(QStringLiteral("matricula")).asString(),
                      ds.fieldByName(QStringLiteral("nome")).asString(),
                      ds.fieldByName(QStringLiteral("codigo")).asString());
    });
    // The fingerprint file goes with its employee; one that cannot be deleted
    // is left, as the rows of other tables that name the employee are.
    tbFuncs->beforeDelete.add([this](DataSet& ds) {
        // fingerprintsInUse is set by readSessionFolders; until then, or when both of its ini keys
        // are false, no file is touched.
        if (!session_.fingerprintsInUse)
            return;
        const QString file =
            fingerprintFile(ds.fieldByName(QStringLiteral("matricula")).asString());
        // An empty path means no matricula, no folder or no matching file; the result of remove()
        // is not checked, so a failure leaves the delete going on.
        if (!file.isEmpty())
            QFile::remove(file);
    });
    dsFuncs->onDataChange = [this](DataSource& source, int) {
        // Nothing is shown while the display switch is off, no sink is set or the source has no
        // dataset. A closed dataset or a row with no image passes an empty path, so the window can
        // clear the photo.
        if (!session_.photoDisplay || !showEmployeePhoto || !source.dataSet())
            return;
        const QString imagem =
            source.dataSet()->isActive()
                ? source.dataSet()->fieldByName(QStringLiteral("imagem")).asString()
                : QString();
        showEmployeePhoto(imagem.isEmpty() ? QString() : employeePhotoFile(imagem));
    };
}

// refuse() never returns, so only the first missing field is reported: with both matricula and
// nome empty, only the matricula message is told and thrown.
void TDDados::checkEmployee(const QString& matricula, const QString& nome, const QString& codigo) {
    if (matricula.isEmpty())
        refuse(QString::fromUtf8("Digite uma matrícula para esse colaborador!"));
    if (nome.isEmpty())
        refuse(QString::fromUtf8("Digite um nome para esse colaborador!"));
    if (codigo.isEmpty())
        refuse(QString::fromUtf8("Digite um código para esse colaborador!"));
}

void TDDados::installCompanyRules() {
    tbEmpresas->afterInsert.add([this](DataSet& ds) {
        // Each insert runs the search again, which reopens tbAux on empresa before the code is
        // written into the new row.
        ds.fieldByName(QStringLiteral("codigo")).setValue(firstFreeCompanyCode());
    });
}

// A new band applies Monday to Friday, all day; the code is searched before
// the row exists so that a full code range refuses the insert itself rather
// than leaving a row that cannot be stored.
void TDDados::installBandRules() {
    // nextBandCode_ carries the code from beforeInsert to afterInsert; a Refusal thrown here
    // happens before any row is added.
    tbFaixaH->beforeInsert.add([this](DataSet&) { nextBandCode_ = firstFreeBandCode(); });
    tbFaixaH->afterInsert.add([this](DataSet& ds) {
        ds.setFields({{QStringLiteral("Cod_faixa"), nextBandCode_},
                      {QStringLiteral("Horaini"), QStringLiteral("00:00")},
                      {QStringLiteral("Horafim"), QStringLiteral("23:59")},
                      {QStringLiteral("Domingo"), -1},
                      {QStringLiteral("Segunda"), 0},
                      {QStringLiteral("Terca"), 0},
                      {QStringLiteral("Quarta"), 0},
                      {QStringLiteral("Quinta"), 0},
                      {QStringLiteral("Sexta"), 0},
                      {QStringLiteral("Sabado"), -1},
                      {QStringLiteral("Feriado"), -1}});
    });
}

QString TDDados::firstFreeBandCode() {
    // tbAux is closed before its table name changes and is left open on faixa in cod_faixa order;
    // the search itself reads through a direct query.
    tbAux->close();
    tbAux->setTableName(QStringLiteral("faixa"));
    tbAux->setIndexFieldNames(QStringLiteral("cod_faixa"));
    tbAux->open();
    // The codes are text; read the used three-digit ones once instead of a
    // look-up per number.
    QSet<int> used;
    QSqlQuery q = database().exec(QStringLiteral("SELECT Cod_faixa FROM faixa"));
    while (q.next()) {
        bool ok = false;
        const QString code = q.value(0).toString();
        const int n = code.toInt(&ok);
        // Only codes written as exactly three digits count: "007" marks 7 as used, while "7" or
        // "0007" parse to 7 but differ from "007" and are skipped, and text that is not a number
        // fails toInt.
        if (ok && code == QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')))
            used.insert(n);
    }
    // The first gap from 1 wins: with "001", "002" and "004" in use the result is "003".
    for (int n = 1; n <= 999; ++n)
        if (!used.contains(n))
            return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    refuse(QString::fromUtf8("Todos os códigos de faixa, de 001 a 999, estão em uso. Exclua uma "
                             "faixa que não é mais usada antes de incluir outra."));
}

QString TDDados::employeePhotoFile(const QString& imagem) const {
    // photoFolder is set by readSessionFolders and ends in its separator; imagem is joined as
    // given.
    return QDir(nativePath(session_.photoFolder)).filePath(imagem);
}

QString TDDados::fingerprintFile(const QString& matricula) const {
    if (matricula.isEmpty() || session_.fingerprintFolder.isEmpty())
        return {};
    // Compared by name rather than built into a path: a matricula is typed
    // text and must not reach outside the folder.
    const QDir folder(nativePath(session_.fingerprintFolder));
    const QString wanted = matricula + QStringLiteral(".dig");
    // Hidden and system files are listed too. A name matches when it has the length of matricula
    // plus ".dig", begins with matricula exactly and ends in ".dig" in any case: for "12",
    // "12.DIG" matches but "012.dig" does not. The first match in listing order is returned.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.size() == wanted.size() && name.startsWith(matricula) &&
            name.endsWith(QStringLiteral(".dig"), Qt::CaseInsensitive))
            return folder.filePath(name);
    return {};
}

int TDDados::firstFreeCompanyCode() {
    // As in firstFreeBandCode, tbAux is left open on empresa in codigo order; the search below
    // does not read it.
    tbAux->close();
    tbAux->setTableName(QStringLiteral("empresa"));
    tbAux->setIndexFieldNames(QStringLiteral("codigo"));
    tbAux->open();
    // One statement finds the first gap, where a look-up per number would
    // grow with the companies.
    const QVariant gap = database().scalar(QStringLiteral(
        "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM empresa WHERE codigo = 1) THEN 1 "
        "ELSE (SELECT min(e.codigo) + 1 FROM empresa e WHERE e.codigo >= 1 AND NOT EXISTS "
        "(SELECT 1 FROM empresa f WHERE f.codigo = e.codigo + 1)) END"));
    return gap.toInt();
}

void TDDados::refuse(const QString& text) {
    if (tellOperator)
        tellOperator(text);
    throw Refusal(text);
}

TDDados::~TDDados() {
    // Datasets go before the connections they use.
    for (Table* t : tables_)
        t->close();
    for (Query* q : queries_)
        q->close();
    // The tables and queries are created without a parent, so these lists own them; dsFuncs has
    // this as parent and Qt deletes it with the module.
    qDeleteAll(tables_);
    qDeleteAll(queries_);
    tables_.clear();
    queries_.clear();
}

Table* TDDados::table(const char* name, const char* tableName) {
    auto* t = new Table;
    t->setObjectName(QString::fromLatin1(name));
    if (*tableName)
        t->setTableName(QString::fromLatin1(tableName));
    tables_ << t;
    return t;
}

Query* TDDados::query(const char* name, const QStringList& lines) {
    auto* q = new Query;
    q->setObjectName(QString::fromLatin1(name));
    if (!lines.isEmpty())
        q->setSql(lines);
    queries_ << q;
    return q;
}

// The list holds the tables and queries but not dsFuncs.
QList<DataSet*> TDDados::dataSets() const {
    return {tbFuncs,   tbTemp,   tbRegistros, tbEmpresas, tbAux,    tbLayOut,
            qyExporta, qyPontos, tbFeriados,  tbFaixaH,   tbGrupof, qyGrupof,
            tbMens,    qyAux,    qyTemp,      tbPermisso, qyApaga,  qyPontos2,
            qyFuncs,   tbSirene, qyEmpresas,  qySQL,      qyCria};
}

void TDDados::resolveDatabaseDirectory() {
    session_.databaseDirectory = db::resolveDatabaseDirectory(engine_);
}

Database& TDDados::database() {
    // The connection opens on the first call with the createWhenMissing_ of that moment, so
    // setCreateWhenMissing must come before the first database() call.
    if (!db_)
        db_ = connectAlias(engine_, createWhenMissing_);
    return *db_;
}

QString TDDados::engineName() const {
    // Returns empty before the first connection rather than opening one.
    return db_ ? db_->engineName() : QString();
}

MaintenanceReport TDDados::runMaintenance(const std::function<void(const QString&)>& showError) {
    try {
        // database() is called inside the try, so a connection failure is caught below as a
        // DbError and reported like a maintenance error.
        TfmReindexa form(&database(), showError);
        return form.run();
    } catch (const DbError& e) {
        if (showError)
            showError(e.text());
        MaintenanceReport r;
        // Nothing ran, so the report names the first table of the maintenance list as where it
        // stopped.
        r.stoppedAt = engineTableName(maintenanceList().first().table);
        r.error = e.text();
        return r;
    }
}

void TDDados::takeStartupDirectory() {
    const std::filesystem::path cwd = QDir::currentPath().toStdString();
    // The current directory is stored in Windows form when toWindows gives one, else in native
    // form; either way it ends in a separator, which readSessionFolders relies on.
    if (auto win = platform::toWindows(cwd))
        session_.startupDirectory = withSeparator(QString::fromStdString(*win));
    else
        session_.startupDirectory = withSeparator(QString::fromStdString(cwd.string()));
}

void TDDados::createIniHandle() {
    // Must run before readSessionFolders, which dereferences session_.ini.
    session_.ini = std::make_unique<platform::IniFile>("KELDO32.INI");
}

void TDDados::readSessionFolders() {
    const platform::IniFile& ini = *session_.ini;
    const std::string start = session_.startupDirectory.toStdString();
    // The default folder is FOTOS under the startup directory; start already ends in its
    // separator, so the names join directly.
    session_.photoFolder = withSeparator(
        QString::fromStdString(ini.readString("CONFMEN", "PATHIMAGENS", start + "FOTOS")));
    session_.fingerprintsInUse = ini.readBool("CONFMEN", "DIGITAIS", false);
    if (!session_.fingerprintsInUse)
        session_.fingerprintsInUse = ini.readBool("CONFMEN", "esperaponto", false);
    QString fp = QString::fromStdString(ini.readString("DIGITAIS", "PATH", start + "DIGITAIS"));
    // Trailing separators are stripped but the path is never cut below one character: "C:\DIG\\"
    // becomes "C:\DIG", while "\" stays as it is.
    while (fp.size() > 1 && (fp.endsWith(QLatin1Char('\\')) || fp.endsWith(QLatin1Char('/'))))
        fp.chop(1);
    session_.fingerprintFolder = fp;
}

void TDDados::bindComponents() {
    Database& db = database();
    // tbTemp and qyTemp are bound here too; bindTemporary rebinds them to the temporary database,
    // so it has to run after this.
    for (Table* t : tables_)
        t->setDatabase(&db);
    for (Query* q : queries_)
        q->setDatabase(&db);
    session_.boundToAlias = true;
}

void TDDados::bindTemporary() {
    session_.temporaryDirectory = QString::fromStdString(platform::temporaryDirectory());
    const QString folder =
        QString::fromStdString(platform::ensureDirectory(platform::temporaryDirectory()).string());
    // Both are closed before their database changes; temp_ replaces any temporary database opened
    // earlier.
    tbTemp->close();
    qyTemp->close();
    temp_ = Database::openDirectory(folder);
    tbTemp->setDatabase(temp_.get());
    qyTemp->setDatabase(temp_.get());
}

void TDDados::openPermisso() {
    tbPermisso->open();
    // The row is appended and posted with no values set; no beforePost rule is installed on
    // tbPermisso in this module.
    if (tbPermisso->isEmpty()) {
        // A new installation admits an operator with an empty login and an
        // empty password, who holds every right.
        tbPermisso->append();
        tbPermisso->post();
    }
}

void TDDados::openSessionTables(const std::function<void(const QString&)>& progress) {
    const QList<QPair<const char*, Table*>> steps = {
        {"Abrindo tabela de colaboradores", tbFuncs},
        {"Abrindo tabela de registros", tbRegistros},
        {"Abrindo tabela de layout", tbLayOut},
        {"Abrindo tabela de feriados", tbFeriados},
        {"Abrindo tabela de empresas", tbEmpresas},
        {"Abrindo tabela de acionamento de sirene", tbSirene},
    };
    for (const auto& [text, t] : steps) {
        // The text is given before each open, so when an open throws the last text shown names the
        // table that failed.
        if (progress)
            progress(QString::fromUtf8(text));
        t->open();
    }
}

} // namespace keldo::db
