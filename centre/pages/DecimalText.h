#pragma once
// Numbers typed into the pages' edit boxes.

#include <QString>

#include <optional>

namespace centre {

// The box's text as an unsigned decimal number (surrounding blanks allowed);
// nullopt when it is empty or holds anything else, a sign included.
std::optional<unsigned> ParseDecimal(const QString& text);

} // namespace centre
