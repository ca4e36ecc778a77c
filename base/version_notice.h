// What --version prints after the program's name and version: its licence.
#pragma once

namespace mivex {

inline constexpr char VERSION_NOTICE[] =
    "Copyright the mivex developers.\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later "
    "<https://www.gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace mivex
