#pragma once
// The buttons every dialog of the program has (the disk and folder dialogs,
// the device dialog).
#include <string_view>

namespace texts {

inline constexpr std::string_view OkCaption = "OK";
inline constexpr std::string_view CancelCaption = "Annuler";

}  // namespace texts
