/*
 * Turns the two masked date texts of a period into dates and stops at the first problem, which it
 * reports through the current Prompter. The checks run in this order: an empty start field, an
 * empty end field, an unreadable date (start before end), then a start after the end.
 */
#include "period_fields.h"

#include "punch_maintenance.h"
#include "ui/edit_mask.h"
#include "ui/prompter.h"

namespace keldo::punches {

std::optional<TypedPeriod> typedPeriod(QWidget* parent, const QString& fromText,
                                       const QString& toText) {
    ui::Prompter& prompter = ui::Prompter::current();
    // An untouched field reads as the mask's own empty text, placeholders and separators included.
    // A partly typed field differs from it, so that case is left to readMaskedDate.
    const QString emptyDate = ui::EditMask(QString::fromLatin1(kPeriodDateMask)).emptyText();
    if (fromText == emptyDate) {
        prompter.error(parent, QString::fromUtf8(kStartIncompleteText));
        return std::nullopt;
    }
    if (toText == emptyDate) {
        prompter.error(parent, QString::fromUtf8(kEndIncompleteText));
        return std::nullopt;
    }
    const std::optional<QDate> from = ui::readMaskedDate(fromText);
    const std::optional<QDate> to = ui::readMaskedDate(toText);
    for (const auto& [value, text] : {std::pair{from, fromText}, std::pair{to, toText}})
        if (!value) {
            prompter.error(parent, QStringLiteral("'%1' não é uma data válida.").arg(text));
            return std::nullopt;
        }
    if (*to < *from) {
        prompter.error(parent, QString::fromUtf8(kStartAfterEndText));
        return std::nullopt;
    }
    return TypedPeriod{*from, *to};
}

} // namespace keldo::punches
