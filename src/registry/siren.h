// The siren schedule: activations kept in sirene (no key), added with the
// days in words and deleted by the grid's row. Sounding the siren is done by
// other equipment; nothing here checks what the operator typed.
#pragma once

#include <QString>
#include <array>

namespace keldo::db {
class TDDados;
}

namespace keldo::registry {

// Sunday to Saturday, then holidays: the order of the day fields and of the
// description.
inline constexpr int kSirenDays = 8;
using SirenDays = std::array<bool, kSirenDays>;

struct SirenActivation {
    QString hora;    // as typed, "HH:MM"
    QString duracao; // seconds, as typed
    SirenDays days{};
};

// "Seg Ter Qua Qui Sex " for Monday to Friday, "Fer" for holidays alone.
QString sirenDescription(const SirenDays& days);

// Appends and stores the activation through tbSirene (open). A failed store
// throws DbError and leaves the row in insert state, for the operator to
// see; cancel it to drop it.
void addSirenActivation(db::TDDados& dm, const SirenActivation& a);

} // namespace keldo::registry
