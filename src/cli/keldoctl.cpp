/*
 * Dispatches the command-line tool and holds the helpers its verbs share. run checks the first
 * argument for help or version, then matches it against the table from verbs() and passes the
 * remaining arguments to that verb's function. VerbSession opens the data module in a fixed
 * sequence of calls. summaryStream keeps a summary out of an export that is being written to
 * standard output. tellFailure and takeNamedOptions give every verb the same error reporting and
 * option parsing. Status 2 marks a usage error in both run and the helpers.
 */
#include "keldoctl.h"

#include "db/location.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace keldo::cli {

// Built once, on the first call. Each entry holds a name, usage, summary and function. The table's
// order is the order of the help listing and of matching in run, so a name that is repeated would
// only ever reach its first entry.
const QList<Verb>& verbs() {
    static const QList<Verb> list = {
        {"init-db", "init-db [--demo]",
         "cria o banco de dados de entrega no caminho do alias Keldoran32 (--demo: com dados "
         "de demonstração)",
         initDb},
        {"maintain", "maintain",
         "reconstrói os índices e compacta as tabelas de cadastro, como na partida do programa",
         maintain},
        {"sql", "sql STATEMENT | --file F [--rows]",
         "executa um comando SQL como o console de suporte; --rows imprime as linhas de um "
         "SELECT",
         sql},
        {"backup",
         "backup --dest DIR --name SET [--include SPEC]... [--exclude SPEC]... [--mode "
         "full|incremental|differential|special --since \"DD/MM/AAAA HH:MM\"] [--level "
         "none|quick|max] [--key K] [--comment TEXTO] [--span [--volume-size BYTES]] [--log F]",
         "copia os arquivos (sem --include, os do diretório do banco) para um arquivo de backup",
         backupVerb},
        {"catalog", "catalog --archive CAMINHO [--span]",
         "lista o conteúdo de um arquivo de backup: caminho, tamanho, checksum, atributos, data",
         catalogVerb},
        {"restore",
         "restore --archive CAMINHO [--to DIR] [--include SPEC]... [--mode "
         "all|newer|newer-and-new] [--key K] [--span] [--log F]",
         "restaura os arquivos de um backup (sem --include, todos; com --to, todos dentro de DIR, "
         "abaixo da pasta que têm em comum)",
         restoreVerb},
        {"export-punches",
         "export-punches --from DD/MM/AAAA --to DD/MM/AAAA [--company NOME] [--employee NOME] "
         "--out ARQUIVO [--pto|--layout]",
         "exporta as batidas do período, como a janela Exportação de pontos (sem --pto ou "
         "--layout, o formato de CONFMEN/EXPORTAPTO)",
         exportPunchesVerb},
        {"export-employees", "export-employees [--company NOME] --out ARQUIVO",
         "exporta o cadastro de colaboradores (todos, ou os da empresa) em texto de largura "
         "fixa",
         exportEmployeesVerb},
        {"import-employees", "import-employees --file ARQUIVO",
         "cadastra os colaboradores de um arquivo texto ainda não cadastrados, nas colunas de "
         "CORDENADAS do KELDO32.INI",
         importEmployeesVerb},
        {"afd-import", "afd-import ARQUIVO... [--dry-run]",
         "importa as marcações de arquivos AFD de relógios certificados (Portarias 671 e 1510), "
         "pelo CPF ou PIS dos colaboradores; --dry-run relata sem gravar. Saída 0: todas "
         "importadas ou já presentes; 3: algumas rejeitadas; 1: não é um AFD",
         afdImportVerb},
        {"migrate", "migrate --from PASTA [--ini ARQUIVO] [--dry-run] [--replace]",
         "traz a instalação da versão para Windows: as tabelas Paradox da pasta DADOS, as "
         "chaves do KELDO32.INI antigo, as fotos e as digitais; sai com 3 quando algo ficou "
         "de fora (--dry-run só lê e relata; --replace substitui os dados do banco)",
         migrateVerb},
        {"report",
         "report timecard|employees|punches|anomalies|hours|espelho --pdf ARQUIVO [--from DATA "
         "--to DATA] [--employee MATRICULA] [--company CÓDIGO] [--code 01..07]",
         "grava em PDF as páginas do relatório, as mesmas da visualização: cartão de ponto "
         "(--from/--to DD/MM/AAAA, --employee), colaboradores, batidas (--from/--to), "
         "anormalidades (--from/--to \"DD/MM/AAAA HH:MM\", --code), apuração de horas "
         "(--from/--to DD/MM/AAAA, --employee), espelho de ponto (--from/--to DD/MM/AAAA, "
         "--employee, ou --company para todos os colaboradores da empresa)",
         reportVerb},
        {"enroll", "enroll --matricula M [--register]",
         "cadastra a digital do colaborador pelo leitor, sem janelas, como \"&Coletar Digital\" "
         "da janela Colaboradores (KELDO_SCANNER=sim: leitor simulado)",
         enrollVerb},
        {"holidays", "holidays --year AAAA",
         "gera os oito feriados nacionais de data fixa do ano, sem mudar as datas já "
         "cadastradas, como \"&Processar\" da janela Feriados",
         holidaysVerb},
        {"messages",
         "messages (--employee MATRICULA | --all) --from DD/MM/AAAA --to DD/MM/AAAA --text TEXTO",
         "grava a mensagem do colaborador (ou de todos) para cada dia do período, substituindo "
         "a do dia, como a janela Mensagens",
         messagesVerb},
        {"employee-legal",
         "employee-legal MATRICULA [--cpf D] [--pis D] [--admission DD/MM/AAAA] [--role TEXTO]",
         "mostra ou grava os dados legais do colaborador (CPF, PIS/PASEP/NIT, admissão, cargo), "
         "como \"Dados legais...\" da janela Colaboradores; um valor vazio apaga o campo",
         employeeLegalVerb},
        {"punches",
         "punches --employee MATRICULA --from DD/MM/AAAA --to DD/MM/AAAA "
         "[--set DD/MM/AAAA \"HH:MM ...\" --reason TEXTO [--operator LOGIN] | --fill-missing "
         "--reason TEXTO --operator LOGIN [--dry-run]]",
         "mostra as batidas do colaborador dia a dia, como a manutenção de pontos; com --set "
         "grava as batidas de um dia como a manutenção gravaria, com o motivo da alteração; com "
         "--fill-missing completa com a marcação do horário os dias de batidas ímpares a que "
         "falta uma só, e lista os demais",
         punchesVerb},
        {"audit", "audit --from DD/MM/AAAA --to DD/MM/AAAA [--employee MATRICULA]",
         "lista as alterações de batidas e exclusões de movimentos feitas no período, uma por "
         "linha",
         auditVerb},
        {"schedule",
         "schedule set CÓDIGO --name TEXTO (--mon|--tue|--wed|--thu|--fri|--sat|--sun "
         "\"HH:MM-HH:MM[ HH:MM-HH:MM...]\"... | --cycle \"PARES|PARES|-|...\") "
         "[--mark-tolerance MIN] [--day-tolerance MIN] [--no-reduced-night] "
         "[--night-extension] [--preassigned-break] [--bands-workday \"MIN:PCT,*:PCT\"] "
         "[--bands-rest ...] [--bands-holiday ...] [--hour-bank MESES] | schedule assign "
         "MATRICULA CÓDIGO --from DD/MM/AAAA [--position N] | schedule list",
         "cria ou substitui um horário de trabalho (semanal ou escala), atribui um horário a um "
         "colaborador a partir de uma data, ou lista os horários e quem os segue",
         scheduleVerb},
        {"hours",
         "hours [--employee MATRICULA] --from DD/MM/AAAA --to DD/MM/AAAA [--csv] [--totals]",
         "apura as horas de cada dia: previsto, trabalhado, noturno, extras por percentual, "
         "atraso, falta, banco de horas e ocorrências; --totals: uma linha por colaborador",
         hoursVerb},
        {"justification-code",
         "justification-code set CÓDIGO --name TEXTO --effect abono|falta [--loses-dsr yes|no] "
         "[--hour-bank yes|no] [--event CÓDIGO] | justification-code list | justification-code "
         "remove CÓDIGO",
         "cria ou substitui um código de justificativa (abono ou falta, se perde o DSR, se "
         "desconta do banco de horas, evento da folha), lista ou exclui os códigos",
         justificationCodeVerb},
        {"justify",
         "justify --employee MATRICULA --code CÓDIGO --from DD/MM/AAAA [--to DD/MM/AAAA] "
         "[--span HH:MM-HH:MM] --reason TEXTO --operator LOGIN | justify --list --from "
         "DD/MM/AAAA --to DD/MM/AAAA [--employee MATRICULA] | justify --remove --employee "
         "MATRICULA --from DD/MM/AAAA [--span HH:MM-HH:MM] --reason TEXTO --operator LOGIN",
         "lança uma justificativa (dias inteiros ou um horário de um dia) para o colaborador, "
         "como a janela Justificativas; lista ou exclui as lançadas",
         justifyVerb},
        {"close-period",
         "close-period --to DD/MM/AAAA [--company CÓDIGO] --operator LOGIN [--force]",
         "fecha o período até o dia para a empresa (ou todas): batidas e justificativas não "
         "mudam mais; recusa enquanto houver batidas ímpares no período, que lista, salvo com "
         "--force",
         closePeriodVerb},
        {"reopen-period",
         "reopen-period --from DD/MM/AAAA [--company CÓDIGO] --reason TEXTO --operator LOGIN",
         "reabre o período a partir do dia para a empresa (ou todas), com o motivo",
         reopenPeriodVerb},
        {"payroll-event",
         "payroll-event FIGURA CÓDIGO | payroll-event FIGURA --skip | payroll-event FIGURA "
         "--remove | payroll-event --list",
         "dá à figura das horas (trabalhado, extraNN, noturno, atraso, falta, abono, "
         "dsr_perdidos ou o código de uma justificativa) o código de evento da folha (1 a 999), "
         "a marca como não exportada, tira o seu evento, ou lista as figuras e os seus eventos, "
         "como a janela Eventos da folha",
         payrollEventVerb},
        {"payroll",
         "payroll --from DD/MM/AAAA --to DD/MM/AAAA [--company CÓDIGO] --out ARQUIVO "
         "--preset fixed|csv",
         "grava o arquivo da folha: uma linha por colaborador e figura não zerada do período, "
         "com o código de evento, em posições fixas ou CSV, como a janela Exportar para a folha",
         payrollVerb},
        {"aej", "aej --from DD/MM/AAAA --to DD/MM/AAAA --company CÓDIGO --out ARQUIVO",
         "grava o AEJ (Arquivo Eletrônico de Jornada) da empresa no período: marcações com a "
         "origem (original, incluída, desconsiderada, pré-assinalada), horários, ausências e banco "
         "de horas; assinado num .p7s quando há certificado, como a janela Exportar AEJ",
         aejVerb},
        {"aej-config",
         "aej-config [--tiporep 1|2|3] [--numerorep N] [--tipodesenv 1|2] [--iddesenv N] "
         "[--nomedesenv T] [--emaildesenv T] [--certificado ARQ] [--chave ARQ] | --show",
         "grava na seção [AEJ] do KELDO32.INI o REP do coletor, o desenvolvedor e o certificado "
         "que assina o AEJ (um valor vazio limpa), como a janela de configurações",
         aejConfigVerb},
        {"tavrun", "tavrun status|set-clock|beep1|beep2|relay|read [--port COM1|COM2|DISPOSITIVO]",
         "conversa com o terminal Tavrun como os botões da janela Tavrun (Status, Acerta "
         "Data/Hora, 1 bip, 2 bip, Aciona rele1, Lê data/hora) e mostra a linha de situação",
         tavrunVerb},
        {"clock-key", "clock-key --show | --set-now",
         "mostra a situação, a data e a hora da chave de relógio de tempo real, ou acerta a "
         "chave com a data e a hora do PC, como a janela Time Hasp",
         clockKeyVerb},
    };
    return list;
}

// After dm is constructed from engine, the body ensures the alias, turns off creation, resolves
// the database directory, takes the startup directory, creates the ini handle and binds
// components, in that order. Verbs such as aej-config dereference session().ini right after
// construction.
VerbSession::VerbSession() : dm(engine) {
    db::ensureRunAlias(engine);
    dm.setCreateWhenMissing(false);
    dm.resolveDatabaseDirectory();
    dm.takeStartupDirectory();
    dm.createIniHandle();
    dm.bindComponents();
}

// Compares the device and inode of the named file with those of standard output. When they match,
// the summary goes to err. For example, "--out /dev/stdout > dump.txt" resolves both to dump.txt.
QTextStream& summaryStream(const QString& fileName, QTextStream& out, QTextStream& err) {
    struct stat file {};
    struct stat standardOutput {};
    // When stat fails, as it does for a file that does not exist, the summary goes to out.
    if (::stat(QFile::encodeName(fileName).constData(), &file) == 0 &&
        ::fstat(STDOUT_FILENO, &standardOutput) == 0 && file.st_dev == standardOutput.st_dev &&
        file.st_ino == standardOutput.st_ino)
        return err;
    return out;
}

namespace {

// Prints the general usage, then every verb's usage and summary in table order, then the global
// options.
void help(QTextStream& out) {
    out << "Uso: keldoctl VERBO [OPÇÕES]\n\n"
           "Companheiro de linha de comando do Cronalto. Os dados ficam em KELDO_ROOT\n"
           "(padrão ~/.local/share/keldoran); o banco é o do alias Keldoran32 de\n"
           "KELDO_ROOT/engine.cfg.\n\nVerbos:\n";
    for (const Verb& v : verbs())
        out << "  " << QString::fromUtf8(v.usage) << "\n      " << QString::fromUtf8(v.summary)
            << "\n";
    out << "\n  --help      mostra esta ajuda (depois do verbo: a ajuda do verbo)\n"
           "  --version   mostra a versão\n";
}

} // namespace

// With no arguments, the help goes to out with status 2. An explicit --help, -h or help prints the
// same text with status 0.
int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h") || args.first() == QLatin1String("help")) {
        help(out);
        return args.isEmpty() ? 2 : 0;
    }
    // --version is recognized only as the first argument.
    if (args.first() == QLatin1String("--version")) {
        out << "keldoctl (Cronalto) " << KELDO_VERSION << "\n";
        return 0;
    }
    for (const Verb& v : verbs()) {
        if (args.first() != QLatin1String(v.name))
            continue;
        // Only as the first option: later on "--help" may be the value of
        // an option (a file named so), and a command line that asks for a
        // file must not silently print help and write nothing.
        if (args.size() > 1 && args[1] == QLatin1String("--help")) {
            out << "Uso: keldoctl " << QString::fromUtf8(v.usage) << "\n"
                << QString::fromUtf8(v.summary) << "\n";
            return 0;
        }
        // The verb receives the arguments without its own name, for example "sql --rows X" becomes
        // "--rows X".
        return v.run(args.mid(1), out, err);
    }
    // An unknown verb prints the full help to err and returns 2.
    err << "keldoctl: verbo desconhecido: " << args.first() << "\n";
    help(err);
    return 2;
}

// Writes the text and a newline, then returns status, so a caller can report and return in one
// expression.
int tellFailure(QTextStream& err, const QString& text, int status) {
    err << text << "\n";
    return status;
}

// Each argument must be one of the named options, followed by a value. A repeated option
// overwrites the earlier value. Options that were not given keep whatever their targets held,
// which is how callers set defaults.
QString takeNamedOptions(const char* verb, const QStringList& args,
                         const QList<std::pair<const char*, QString*>>& options) {
    for (int i = 0; i < args.size(); ++i) {
        auto named = std::find_if(options.begin(), options.end(),
                                  [&](const auto& o) { return args[i] == QLatin1String(o.first); });
        if (named == options.end())
            return QStringLiteral("%1: argumento inesperado: %2").arg(verb, args[i]);
        // The next argument is taken as the value whatever it is: "--out --company" sets out to
        // "--company". Only a named option in last place fails here.
        if (i + 1 >= args.size())
            return QStringLiteral("%1: falta o valor de %2").arg(verb, args[i]);
        *named->second = args[++i];
    }
    // An empty result means every argument was consumed.
    return {};
}

} // namespace keldo::cli
