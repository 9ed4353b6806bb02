#include "schema.h"

#include "database.h"

#include <algorithm>
#include <functional>

namespace keldo::db {
namespace {

FieldDef str(const char* name, int size, bool required = false) {
    return {QString::fromLatin1(name), FieldType::String, size, required};
}
FieldDef typed(const char* name, FieldType type, bool required = false) {
    return {QString::fromLatin1(name), type, 0, required};
}
FieldDef flag(const char* name) {
    return typed(name, FieldType::SmallInt);
}

// Widths the product leaves open are chosen to hold what the export and
// import formats carry (matricula and code 20, name 70).
QList<TableDef> buildTables() {
    QList<TableDef> t;
    t << TableDef{QStringLiteral("funciona"),
                  {str("matricula", 20, true), str("nome", 70), str("endereco", 60),
                   str("cidade", 40), str("uf", 2), str("telefone", 20),
                   typed("empresa", FieldType::Integer), str("codigo", 20), str("obs", 255),
                   str("imagem", 255), flag("acesso"), flag("Usadigital")},
                  {QStringLiteral("matricula")},
                  {{QStringLiteral("IDX_CODIGO"), {QStringLiteral("codigo")}, true},
                   {QStringLiteral("IDX_NOME"), {QStringLiteral("nome")}, true}}};
    t << TableDef{QStringLiteral("empresa"),
                  {typed("codigo", FieldType::Integer, true), str("nome", 60), str("Cgc", 20),
                   str("Endereco", 60), str("Cidade", 40)},
                  {QStringLiteral("codigo")},
                  {{QStringLiteral("IDX_NOME"), {QStringLiteral("nome")}, true}}};
    t << TableDef{QStringLiteral("faixa"),
                  {str("Cod_faixa", 3, true), str("Descricao", 30), str("Horaini", 5),
                   str("Horafim", 5), flag("Domingo"), flag("Segunda"), flag("Terca"),
                   flag("Quarta"), flag("Quinta"), flag("Sexta"), flag("Sabado"), flag("Feriado")},
                  {QStringLiteral("Cod_faixa")},
                  {}};
    t << TableDef{QStringLiteral("grupof"),
                  {str("matricula", 20, true), str("faixa", 3, true)},
                  {QStringLiteral("matricula"), QStringLiteral("faixa")},
                  {}};
    t << TableDef{QStringLiteral("feriados"),
                  {typed("dia", FieldType::Date, true), str("descricao", 20)},
                  {QStringLiteral("dia")},
                  {}};
    t << TableDef{QStringLiteral("mens"),
                  {typed("data", FieldType::Date, true), str("matricula", 20, true),
                   typed("Observacao", FieldType::Memo)},
                  {QStringLiteral("data"), QStringLiteral("matricula")},
                  {}};
    TableDef permisso{QStringLiteral("permisso"),
                      {str("Login", 10), str("Senha", 10)},
                      {QStringLiteral("Login"), QStringLiteral("Senha")},
                      {}};
    for (const char* f : {"Sistema",
                          "Exportarpontos",
                          "Exclusaodemovimentos",
                          "Senhadeacesso",
                          "Cadastro",
                          "Empresa",
                          "Funcionarios",
                          "Feriados",
                          "Faixasdehorarios",
                          "Associacaodefaixas",
                          "Mensagensparafuncionarios",
                          "Configuracoes",
                          "Formatoexportacao",
                          "Configuracoesgerais",
                          "Relogiodetemporeal",
                          "Relatorios",
                          "RelFuncionarios",
                          "RelBatidas",
                          "RelAnormalidades",
                          "ManutencaodePontos",
                          "ModuloColeta",
                          "sirene"})
        permisso.fields << flag(f);
    t << permisso;
    TableDef sirene{QStringLiteral("sirene"), {str("hora", 5), str("duracao", 10)}, {}, {}};
    for (const char* f : {"dom", "seg", "ter", "qua", "qui", "sex", "sab", "fer"})
        sirene.fields << str(f, 1);
    sirene.fields << str("descricao", 100);
    t << sirene;
    t << TableDef{
        QStringLiteral("registro"),
        {str("matricula", 20), typed("data", FieldType::Date), typed("hora", FieldType::Time)},
        {},
        {{QString::fromLatin1(kRegistroDayIndex),
          {QStringLiteral("matricula"), QStringLiteral("data"), QStringLiteral("hora")},
          false}}};
    t << TableDef{QStringLiteral("anormal"),
                  {typed("contador", FieldType::Integer, true),
                   typed("datahora", FieldType::DateTime), str("CODOCORRENCIA", 2),
                   str("Descricao", 100)},
                  {QStringLiteral("contador")},
                  {}};
    t << TableDef{QStringLiteral("layoutar"),
                  {typed("Matri_tam", FieldType::Integer), str("Matri_align", 1),
                   str("Matri_brancos", 1), typed("Nome_tam", FieldType::Integer),
                   typed("Empresa_tam", FieldType::Integer), str("Data_formato", 20),
                   str("Conteudo6", 50), str("Conteudo7", 50), str("Conteudo8", 50),
                   flag("Cabecalho"), str("Cabecalho_mascara", 100), str("Corpo_mascara", 100)},
                  {},
                  {}};
    return t;
}

// The program's own tables: never read by the collector, created when
// missing at every session open.
QList<TableDef> buildOwnTables() {
    QList<TableDef> t;
    // Who changed recorded punches (or removed movements), when and how: one
    // row per changed day, or per table a deletion emptied up to a date.
    t << TableDef{QString::fromLatin1(kAuditTable),
                  {typed("momento", FieldType::DateTime, true), str("operador", 20),
                   str("operacao", 40), str("tabela", 20), str("matricula", 20),
                   typed("dia", FieldType::Date), str("antes", 255), str("depois", 255),
                   typed("linhas", FieldType::Integer), str("motivo", 150)},
                  {},
                  {{QStringLiteral("IDX_MOMENTO"), {QStringLiteral("momento")}, false}}};
    // Up to which day the punches of a company (empresa null: of every
    // company and of employees without one) may no longer change; one row
    // per scope, with who closed it and when.
    t << TableDef{QString::fromLatin1(kClosingTable),
                  {typed("empresa", FieldType::Integer), typed("ate", FieldType::Date, true),
                   str("operador", 20), typed("momento", FieldType::DateTime, true)},
                  {},
                  {}};
    // Contractual schedules (worktime/schedule.h): the days as the text the
    // operator types, "PAIRS|PAIRS|-|...", one entry per weekday from Monday
    // or per day of a cycle; flags 1 or 0.
    t << TableDef{QString::fromLatin1(kScheduleTable),
                  {str("codigo", 30, true), str("descricao", 60), str("tipo", 1),
                   typed("dias", FieldType::Memo), typed("tol_marcacao", FieldType::Integer),
                   typed("tol_dia", FieldType::Integer), flag("noturno_reduzido"),
                   flag("prorrogacao_noturna"), flag("intervalo_preassinalado"),
                   str("faixas_util", 100), str("faixas_descanso", 100), str("faixas_feriado", 100),
                   typed("banco_meses", FieldType::Integer)},
                  {QStringLiteral("codigo")},
                  {}};
    // Which schedule an employee follows from which date, and the cycle day
    // that date is.
    t << TableDef{QString::fromLatin1(kAssignmentTable),
                  {str("matricula", 20, true), str("codigo", 30, true),
                   typed("vigencia", FieldType::Date, true), typed("posicao", FieldType::Integer)},
                  {QStringLiteral("matricula"), QStringLiteral("vigencia")},
                  {}};
    // What the AFD of a certified time clock identifies a person by, and what
    // the working-day files name: one row per employee, kept apart from
    // funciona, which the collector reads with its own widths.
    t << TableDef{QString::fromLatin1(kEmployeeLegalTable),
                  {str("matricula", 20, true), str("cpf", 11), str("pis", 11),
                   typed("admissao", FieldType::Date), str("cargo", 60)},
                  {QStringLiteral("matricula")},
                  {{QStringLiteral("IDX_CPF"), {QStringLiteral("cpf")}, false},
                   {QStringLiteral("IDX_PIS"), {QStringLiteral("pis")}, false}}};
    // One row per punch record taken from an AFD: the clock (its number and
    // its employer) and the record's NSR are the key, so a file read twice,
    // or a later export that repeats earlier records, adds nothing.
    t << TableDef{QString::fromLatin1(kAfdLedgerTable),
                  {str("rep", 17, true), str("empregador", 14, true),
                   typed("nsr", FieldType::Integer, true), typed("tiporep", FieldType::SmallInt),
                   str("arquivo", 255), typed("importado", FieldType::DateTime),
                   str("matricula", 20), typed("data", FieldType::Date),
                   typed("hora", FieldType::Time)},
                  {QStringLiteral("rep"), QStringLiteral("empregador"), QStringLiteral("nsr")},
                  {{QStringLiteral("IDX_MATDATA"),
                    {QStringLiteral("matricula"), QStringLiteral("data")},
                    false}}};
    // Justification codes: effect "abono" or "falta", whether the week's
    // paid rest is lost and the hour bank charged (1 or 0), payroll event.
    t << TableDef{QString::fromLatin1(kJustificationCodeTable),
                  {str("codigo", 7, true), str("descricao", 60), str("efeito", 5),
                   flag("perde_dsr"), flag("banco_horas"), str("evento", 10)},
                  {QStringLiteral("codigo")},
                  {}};
    // Justifications of employees: whole days inicio..fim (entrada empty) or
    // one day with the span entrada-saida ("HH:MM"); who recorded it, when.
    t << TableDef{
        QString::fromLatin1(kJustificationTable),
        {str("matricula", 20, true), str("codigo", 7, true), typed("inicio", FieldType::Date, true),
         typed("fim", FieldType::Date, true), str("entrada", 5, true), str("saida", 5),
         str("motivo", 150), str("operador", 20), typed("momento", FieldType::DateTime)},
        {QStringLiteral("matricula"), QStringLiteral("inicio"), QStringLiteral("entrada")},
        {}};
    // The event code under which the payroll program takes each figure
    // ("extra50", "falta"...); a row with no event keeps the figure out of
    // the payroll file on purpose.
    t << TableDef{QString::fromLatin1(kPayrollEventTable),
                  {str("figura", 30, true), typed("evento", FieldType::Integer)},
                  {QStringLiteral("figura")},
                  {}};
    return t;
}

} // namespace

const QList<TableDef>& ownTables() {
    static const QList<TableDef> tables = buildOwnTables();
    return tables;
}

const QList<TableDef>& deliveredTables() {
    static const QList<TableDef> tables = buildTables();
    return tables;
}

const TableDef* deliveredTable(const QString& name) {
    const QString n = engineTableName(name);
    for (const TableDef& t : deliveredTables())
        if (t.name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const FieldDef* deliveredField(const QString& table, const QString& field) {
    if (const TableDef* t = deliveredTable(table))
        for (const FieldDef& f : t->fields)
            if (f.name.compare(field, Qt::CaseInsensitive) == 0)
                return &f;
    return nullptr;
}

QString programIndexName(const QString& table, const QString& engineName) {
    if (const TableDef* t = deliveredTable(table))
        for (const IndexDef& ix : t->indexes)
            if (ix.name.compare(engineName, Qt::CaseInsensitive) == 0)
                return ix.name;
    return engineName;
}

QString programFieldName(const QString& table, const QString& engineName) {
    if (const TableDef* t = deliveredTable(table))
        for (const FieldDef& f : t->fields)
            if (f.name.compare(engineName, Qt::CaseInsensitive) == 0)
                return f.name;
    return engineName;
}

namespace {

// Runs `work` as one write transaction that changes the schema; the
// catalogue is read anew afterwards, whether it was committed or not.
void changeSchema(Database& db, const std::function<void()>& work) {
    db.begin();
    try {
        work();
        db.commit();
    } catch (...) {
        db.rollback();
        db.invalidateCatalog();
        throw;
    }
    db.invalidateCatalog();
}

} // namespace

void createDeliveredSchema(Database& db) {
    changeSchema(db, [&] {
        for (const TableDef& t : deliveredTables())
            for (const QString& sql : db.dialect().createTableSql(t))
                db.exec(sql);
        for (const TableDef& t : ownTables())
            for (const QString& sql : db.dialect().createTableSql(t))
                db.exec(sql);
        // The layout the export starts from: matricula right-aligned in 10
        // zero-filled columns, name 40, company 30, day and time; no header.
        // The body mask is left for the operator to define.
        db.exec(
            QStringLiteral(
                "INSERT INTO layoutar (Matri_tam, Matri_align, Matri_brancos, Nome_tam, "
                "Empresa_tam, Data_formato, Conteudo6, Conteudo7, Conteudo8, Cabecalho, "
                "Cabecalho_mascara, Corpo_mascara) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {10, QStringLiteral("D"), QStringLiteral("0"), 40, 30, QStringLiteral("DDMMYYYY HHMM"),
             QString(""), QString(""), QString(""), -1, QString(""), QString("")});
    });
}

void upgradeSchema(Database& db) {
    const QStringList outdated = db.dialect().outdatedIndexes(db);
    if (outdated.isEmpty())
        return;
    changeSchema(db, [&] {
        for (const TableDef& t : deliveredTables())
            for (const IndexDef& ix : t.indexes) {
                const QString name = Dialect::indexObjectName(t.name, ix.name);
                if (!outdated.contains(name, Qt::CaseInsensitive))
                    continue;
                db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
                db.exec(db.dialect().createIndexSql(t.name, ix));
            }
    });
}

void createOwnTables(Database& db) {
    // A table of an earlier version may lack columns added since.
    const auto missingColumns = [&db](const TableDef& t) {
        QList<FieldDef> out;
        const QList<FieldDef>& have = db.columns(t.name);
        for (const FieldDef& f : t.fields)
            if (std::none_of(have.cbegin(), have.cend(), [&](const FieldDef& h) {
                    return h.name.compare(f.name, Qt::CaseInsensitive) == 0;
                }))
                out << f;
        return out;
    };
    bool complete = true;
    for (const TableDef& t : ownTables())
        if (!db.tableExists(t.name) || !missingColumns(t).isEmpty())
            complete = false;
    if (complete)
        return;
    // Two programs may open the same database at once: whichever comes
    // second finds the table there, so everything is looked at again inside
    // the write transaction.
    changeSchema(db, [&] {
        db.invalidateCatalog();
        for (const TableDef& t : ownTables()) {
            if (!db.tableExists(t.name)) {
                for (QString sql : db.dialect().createTableSql(t)) {
                    sql.replace(QStringLiteral("CREATE TABLE "),
                                QStringLiteral("CREATE TABLE IF NOT EXISTS "));
                    sql.replace(QStringLiteral("CREATE INDEX "),
                                QStringLiteral("CREATE INDEX IF NOT EXISTS "));
                    db.exec(sql);
                }
                continue;
            }
            for (const FieldDef& f : missingColumns(t))
                db.exec(db.dialect().addColumnSql(t.name, f));
        }
    });
}

} // namespace keldo::db
