/*
 * Reads only the first argument, before any Qt object exists. "--help" or "-h" and "--version"
 * print to out and give 0. Any other "--" switch gives 2 with the help on err. Everything else,
 * such as no argument, "suporte" or a single-dash Qt switch like "-platform", gives nullopt and
 * goes on to the program.
 */
#include "command_line.h"

namespace keldo::app {
namespace {

void help(QTextStream& out) {
    out << "Uso: keldo [suporte]\n\n"
           "Cronalto, gerenciamento do controle de ponto. Os dados ficam em KELDO_ROOT\n"
           "(padrão ~/.local/share/keldoran).\n\n"
           "  (sem argumentos)  abre o login e a janela principal\n"
           "  suporte           abre o console SQL de suporte, sem login; o programa\n"
           "                    termina quando o console é fechado\n"
           "  --help            mostra esta ajuda\n"
           "  --version         mostra a versão\n";
}

} // namespace

std::optional<int> answerCommandLine(const QStringList& arguments, QTextStream& out,
                                     QTextStream& err) {
    if (arguments.isEmpty())
        return std::nullopt;
    const QString& first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        help(out);
        return 0;
    }
    if (first == QLatin1String("--version")) {
        out << "keldo (Cronalto) " << KELDO_VERSION << "\n";
        return 0;
    }
    // Qt's own switches (-platform, -style...) reach QApplication unharmed.
    if (first.startsWith(QLatin1String("--"))) {
        err << "keldo: opção desconhecida: " << first << "\n";
        help(err);
        return 2;
    }
    return std::nullopt;
}

} // namespace keldo::app
