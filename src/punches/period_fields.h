// The period an operator types in two date fields (from, to), as the punch
// maintenance, the hours and the time statement windows read it.
//
//   edInicio = new ui::MaskEdit(QString::fromLatin1(kPeriodDateMask), this);
//   if (const auto p = typedPeriod(this, edInicio->text(), edFim->text())) use(p->from, p->to);
#pragma once

#include <QDate>
#include <QString>
#include <optional>

class QWidget;

namespace keldo::punches {

// The mask of the fields: DD/MM/YYYY, a day or month of one digit allowed.
inline constexpr const char* kPeriodDateMask = "!90/90/0000;1;_";

struct TypedPeriod {
    QDate from, to;
};

// The period of the two texts; nullopt after telling the operator (through
// the Prompter, over `parent`) the first thing wrong: a field left empty
// (kStartIncompleteText, kEndIncompleteText), a text that is no date
// ("'31/02/2026' não é uma data válida."), the start after the end
// (kStartAfterEndText).
std::optional<TypedPeriod> typedPeriod(QWidget* parent, const QString& fromText,
                                       const QString& toText);

} // namespace keldo::punches
