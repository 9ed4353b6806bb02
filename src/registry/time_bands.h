// The association of employees with time bands (grupof), as the association
// window and its tests change it. The defaults of a new band are a rule of
// the data module (TDDados::firstFreeBandCode), since any window may insert.
#pragma once

#include <QString>

namespace keldo::db {
class TDDados;
}

namespace keldo::registry {

// Attaches band `faixa` to employee `matricula` through tbGrupof (which must
// be open) and reopens qyGrupof so the band is listed. A pair that exists is
// left alone. Returns whether a row was added; engine errors throw DbError.
bool addBandToEmployee(db::TDDados& dm, const QString& matricula, const QString& faixa);

// Detaches the pair; returns false when grupof does not hold it.
bool removeBandFromEmployee(db::TDDados& dm, const QString& matricula, const QString& faixa);

} // namespace keldo::registry
