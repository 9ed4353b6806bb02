// The windows of working time, as the main menu opens them.
#pragma once

namespace keldo::worktime {

// Registers "Horários de trabalho" (TfmHorarios), "Apuração de horas"
// (TfmApuracao) and "Espelho de ponto" (TfmEspelho) with the window
// registry; the program calls it once at start.
void registerWorktimeWindows();

} // namespace keldo::worktime
