/*
 * Works out what an operator may do and applies it to the menu entries of a LoginHost.
 * findOperator opens the permission table if it is closed and moves to the row whose Login and
 * Senha match; permissionStates then reads that current row, so it only makes sense after a
 * successful lookup. loginAtStartup asks for credentials up to three times. applyPermissions first
 * rechecks the session's operator and asks again until one is found or the dialog is cancelled.
 * Only then are the entries set.
 */
#include "permissions.h"

#include "db/data_module.h"

namespace keldo::app {

// Several entries can share one field, so one right switches them together. The list order is the
// order in which setEntryPermitted is called.
const QList<PermissionRule>& permissionRules() {
    static const QList<PermissionRule> rules = {
        {"SISTEMA", "Sistema1"},
        {"EXPORTARPONTOS", "Exportarpontos1"},
        // The payroll file is an export of the same punches, under the same right.
        {"EXPORTARPONTOS", "Exportarparaafolha1"},
        // So is the working-day file (AEJ).
        {"EXPORTARPONTOS", "ExportarAEJ1"},
        {"EXCLUSAODEMOVIMENTOS", "Exclusodemovimentos1"},
        {"SENHADEACESSO", "Senhasdeacesso1"},
        {"CADASTRO", "Cadastro1"},
        {"EMPRESA", "Empresas1"},
        {"FUNCIONARIOS", "Funcionrios1"},
        {"FERIADOS", "Feriados1"},
        {"FAIXASDEHORARIOS", "Faixasdehorrios1"},
        // The contractual schedules are kept by whoever keeps the time bands.
        {"FAIXASDEHORARIOS", "Horriosdetrabalho1"},
        {"FAIXASDEHORARIOS", "Justificativas1"},
        {"ASSOCIACAODEFAIXAS", "Associaodefaixasdehorriosparacontroledeacesso1"},
        {"MENSAGENSPARAFUNCIONARIOS", "Mensagens1"},
        {"CONFIGURACOES", "Configuraes1"},
        {"FORMATOEXPORTACAO", "Formatodoarquivodesada1"},
        // The payroll file's event codes are part of its format.
        {"FORMATOEXPORTACAO", "Eventosdafolha1"},
        {"CONFIGURACOESGERAIS", "Coletadedados1"},
        {"RELOGIODETEMPOREAL", "Relgiodetemporeal1"},
        {"RELATORIOS", "Relatrios1"},
        {"RELFUNCIONARIOS", "Funcionrios2"},
        {"RELBATIDAS", "Batidas1"},
        {"RELANORMALIDADES", "Anormalidades1"},
        {"ManutencaodePontos", "N3"},
        // The AFD import writes punches as punch maintenance does.
        {"ManutencaodePontos", "ImportarAFD1"},
    };
    return rules;
}

bool findOperator(db::TDDados& dm, const Credentials& who) {
    db::Table& t = *dm.tbPermisso;
    if (!t.isActive())
        t.open();
    // On success the table's current row is the operator's. That row is what permissionStates and
    // setEntries read afterwards.
    return t.locate(QStringList{QStringLiteral("Login"), QStringLiteral("Senha")},
                    QVariantList{who.login, who.password});
}

// A field reading 0 permits its entry and any other value refuses it. For example, EXPORTARPONTOS
// at 0 yields three permitted entries: Exportarpontos1, Exportarparaafolha1 and ExportarAEJ1.
QList<QPair<QString, bool>> permissionStates(db::DataSet& permisso) {
    QList<QPair<QString, bool>> states;
    for (const PermissionRule& r : permissionRules())
        states.append({QString::fromLatin1(r.entry),
                       permisso.fieldByName(QString::fromLatin1(r.field)).asInteger() == 0});
    return states;
}

namespace {

void setEntries(db::TDDados& dm, LoginHost& host) {
    for (const auto& [entry, on] : permissionStates(*dm.tbPermisso))
        host.setEntryPermitted(entry, on);
}

void becomeOperator(db::TDDados& dm, const Credentials& who) {
    dm.session().login = who.login;
    dm.session().password = who.password;
}

} // namespace

bool loginAtStartup(db::TDDados& dm, LoginHost& host) {
    constexpr int kAttempts = 3;
    // After three failed lookups it returns false without applying any permission. A cancelled
    // dialog also returns false at once.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<Credentials> who = host.askCredentials();
        if (!who)
            return false;
        // The session takes the credentials before the lookup, so the recheck in applyPermissions
        // looks up the same login and password and finds the same row.
        becomeOperator(dm, *who);
        if (findOperator(dm, *who))
            return applyPermissions(dm, host);
        host.operatorNotFound();
    }
    return false;
}

bool applyPermissions(db::TDDados& dm, LoginHost& host) {
    const Credentials current{dm.session().login, dm.session().password};
    if (!findOperator(dm, current)) {
        // This loop has no attempt limit; only a cancelled dialog ends it without an operator.
        for (;;) {
            const std::optional<Credentials> who = host.askCredentials();
            if (!who)
                return false;
            if (findOperator(dm, *who)) {
                // Here the session changes only once the new credentials are found, unlike the
                // start-up path.
                becomeOperator(dm, *who);
                host.showOperator(who->login);
                break;
            }
            host.operatorNotFound();
        }
    }
    setEntries(dm, host);
    return true;
}

} // namespace keldo::app
