// SPDX-License-Identifier: MIT
// Where the window's pictures and clips go unless --save-dir says: the
// desktop's pictures folder, with a folder of m13paint's own in it.
#pragma once

#include <string>
#include <string_view>

// The pictures folder that `userDirs` (the text of the desktop's
// user-dirs.dirs) names, with $HOME at its start read as `home`; empty when
// it names none or one that is not absolute.
std::string PicturesFolderIn(std::string_view userDirs, const std::string& home);

// $XDG_PICTURES_DIR when it is absolute, else the one user-dirs.dirs names
// (in $XDG_CONFIG_HOME, by default ~/.config), else ~/Pictures; with
// "/m13paint" after it. The current folder when there is no HOME to go by.
std::string PicturesFolder();
