// The openers of the "&Relatórios" windows, registered once at start.
#pragma once

namespace keldo::punches {

void registerReportWindows();

} // namespace keldo::punches
