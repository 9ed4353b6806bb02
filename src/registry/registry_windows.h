// The windows of the registries, as the main menu and other windows open
// them, and what they do alike.
#pragma once

class QWidget;

namespace keldo::db {
class DataSet;
}

namespace keldo::registry {

// Registers the opener of every window of this folder with the window
// registry; the program calls it once at start.
void registerRegistryWindows();

inline constexpr char kNotSavedQuestion[] = "O registro atual não foi salvo. Salvar?";

// "&Retorna" on a table that may hold a row being edited or inserted: asks
// kNotSavedQuestion; Yes stores the row, No drops it. Returns false when the
// row could not be stored (the operator was told why and the row stays in
// edit), so the window stays open for him to correct it.
bool saveOrDropPending(QWidget* parent, db::DataSet& ds);

} // namespace keldo::registry
