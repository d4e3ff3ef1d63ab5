#pragma once

// Gives this process and every process it starts a locale whose character type is
// UTF-8, before the application object and the web engine exist.
//
// The engine's renderer processes read a chosen file's path by the character type of
// the locale they find in the environment: under "C"/POSIX or GB18030 a path with
// Chinese characters fails there and the upload with it (the engine may even kill the
// renderer). When the
// environment's character type is not UTF-8, LC_ALL is set to the same language in
// UTF-8 (zh_CN.GB18030 -> zh_CN.UTF-8) where that locale is installed, else to
// C.UTF-8; a UTF-8 environment is left as it is. File names are UTF-8 bytes on disk
// either way: Qt 6 encodes them so on Unix whatever the locale.
void UseUtf8CharacterType();
