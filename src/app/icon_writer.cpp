// Writes the program's icon as PNG files for the installation, drawn by the
// same code as the windows' icon: keldo_icon_writer SIDE FILE [SIDE FILE]...
#include "pictures.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "Uso: %s LADO ARQUIVO.png [LADO ARQUIVO.png]...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const int side = std::atoi(argv[i]);
        if (side < 8 || side > 1024) {
            std::fprintf(stderr, "Lado inválido: %s\n", argv[i]);
            return 2;
        }
        if (!keldo::app::clockMark(side).save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
            std::fprintf(stderr, "Não foi possível gravar %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
