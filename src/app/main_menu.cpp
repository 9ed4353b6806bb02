/*
 * Declares the menu bar as data that TfmMain builds and runs: each MenuDef has a caption, an
 * object name and either entries or a direct action. The object names are the keys for permissions
 * and for enabling entries. Window entries open a registered window and may list tables to open
 * while it is up. act() entries start a program, the about box, the support page or the permission
 * editor. The list is built once, on the first call.
 */
#include "main_menu.h"

#include "devices/collector_config.h"
#include "ui/window_names.h"

namespace keldo::app {
namespace {

// tables is a ';'-separated list of dataset object names that openEntryWindow opens for the
// window's duration.
MenuEntry window(const char* caption, const char* name, const char* target,
                 const char* tables = nullptr) {
    MenuEntry e;
    e.caption = caption;
    e.name = name;
    e.target = target;
    e.tables = tables;
    return e;
}

MenuEntry act(const char* caption, const char* name, EntryAction action,
              const char* target = nullptr) {
    // Built through window() so that target can be left null for entries that open no window, such
    // as Sobre and Suporte Online.
    MenuEntry e = window(caption, name, target);
    e.action = action;
    return e;
}

MenuEntry separator() {
    // Every field keeps its default, so the caption is null; buildMenu turns that into a separator
    // and updateEnabled skips it.
    return {};
}

} // namespace

const QList<MenuDef>& mainMenu() {
    // The immediately called lambda lets the two entries with extra flags be set up before the
    // list is built, once, on the first call.
    static const QList<MenuDef> menu = [] {
        MenuEntry funcs = window("Colaboradores", "Funcionrios1", ui::kTfmFuncs);
        // Photo display is switched on while the window is open and off again when it returns.
        funcs.photoSwitch = true;
        MenuEntry backup = window("Backup do sistema", "Backupdosistema1", ui::kTfmBackRest);
        // Closes every active dataset while the backup window is open. The entry stays hidden
        // until showBackupEntry() is called.
        backup.closesDataSets = true;
        backup.hiddenAsDesigned = true;
        return QList<MenuDef>{
            {"&Cadastro",
             "Cadastro1",
             {
                 window("Empresas", "Empresas1", ui::kTfmEmpresa),
                 funcs,
                 window("Feriados", "Feriados1", ui::kTfmFeriados),
                 separator(),
                 window("Faixas de horários", "Faixasdehorrios1", ui::kTfmFaixaH, "tbFaixaH"),
                 window("Associação de faixas de horários para controle de acesso",
                        "Associaodefaixasdehorriosparacontroledeacesso1", ui::kTfmGrupof,
                        "tbFaixaH;tbGrupof;qyGrupof"),
                 window("Mensagens", "Mensagens1", ui::kTfmMens),
                 window("Sirene", "Sirene1", ui::kTfmSirene),
                 window("Horários de trabalho", "Horriosdetrabalho1", ui::kTfmHorarios),
                 window("Justificativas", "Justificativas1", ui::kTfmJustificativas),
             }},
            {"&Sistema",
             "Sistema1",
             {
                 window("Exportar pontos", "Exportarpontos1", ui::kTfmExporta),
                 window("Exportar para a folha", "Exportarparaafolha1", ui::kTfmExportaFolha),
                 window("Exportar AEJ", "ExportarAEJ1", ui::kTfmExportaAEJ),
                 window("Exportar cadastro de colaboradores", "Exportarcadastrodefuncionrios1",
                        ui::kTfmExpFun),
                 window("Importar cadastro de colaboradores", "Importarcadastrodefuncionrios1",
                        ui::kTfmImportaf),
                 window("Importar AFD", "ImportarAFD1", ui::kTfmImportaAFD),
                 window("Exclusão de movimentos", "Exclusodemovimentos1", ui::kTfmExclui),
                 act("Senhas de acesso", "Senhasdeacesso1", EntryAction::Permissions,
                     ui::kTfmPermisso),
                 window("Manutenção de Pontos", "N3", ui::kTfmManipula),
             }},
            {"C&onfigurações",
             "Configuraes1",
             {
                 window("Formato de exportação do arquivo de saída", "Formatodoarquivodesada1",
                        ui::kTfmLayOutAr),
                 window("Eventos da folha", "Eventosdafolha1", ui::kTfmEventosFolha),
                 window("Configurações gerais", "Coletadedados1", ui::kTfmConfig),
                 window("Relógio de tempo real", "Relgiodetemporeal1", ui::kTfmConfTime),
                 window("Tavrun", "Tavrun1", ui::kTfmTavfix),
             }},
            {"&Relatórios",
             "Relatrios1",
             {
                 window("Colaboradores", "Funcionrios2", ui::kRelFuncionarios),
                 window("Batidas", "Batidas1", ui::kTfmRelBatid),
                 window("Anormalidades", "Anormalidades1", ui::kTfmRelAnor),
                 window("Cartão de Ponto", "CartodePonto1", ui::kTfmPontos),
                 window("Apuração de horas", "Apuraodehoras1", ui::kTfmApuracao),
                 window("Espelho de ponto", "Espelhodeponto1", ui::kTfmEspelho),
             }},
            {"Utilitários",
             "Utilitrios1",
             {
                 act("Calculadora", "Calculadora1", EntryAction::Program, "CALC"),
                 act("Calculadora de horas", "Calculadoradehoras1", EntryAction::Program, "HORIX"),
                 act("Bloco de notas", "Blocodenotas1", EntryAction::Program, "notepad"),
                 backup,
             }},
            {"&Ajuda",
             "Ajuda1",
             {
                 act("Sobre", "Sobre1", EntryAction::About),
                 act("Suporte Online", "SuporteOnline1", EntryAction::SupportPage),
                 window("Acionar suporte", "Acionarsuporte1", ui::kTfmAcionaSuporte),
             }},
            {"Sair", "Sair1", {}, EntryAction::Exit},
        };
    }();
    return menu;
}

QString supportPageUrl() {
    // The host comes from devices::kMakerWebAddress.
    return QStringLiteral("https://%1/suporteonline/keldoran")
        .arg(QLatin1String(devices::kMakerWebAddress));
}

} // namespace keldo::app
