// Programs outside Velmora that show a file or a web page: the alternate
// viewer the settings name (TextViewerPath, handed in by the caller), and
// the desktop's own opener (xdg-open).
// Every one is started with an argument vector, never through a shell, and
// nothing waits for it.
#pragma once

#include <string>

namespace velmora {

// The viewer program (the TextViewerPath setting) with the file as its one
// argument. A setting that names no program this system can have (empty, a
// drive letter such as "C:", or a path with "\", as settings carried over
// from a Windows station hold) means the desktop's opener instead. False
// when the program could not be started.
bool StartOutsideViewer(const std::string& viewerPath, const std::string& filePath);

// Whether a program path is one of those.
bool NamesNoProgramHere(const std::string& path);

// A text file for the user to read (the stand-in for Notepad): the viewer
// program (the TextViewerPath setting) when it names one that exists,
// otherwise the desktop's opener. False when neither could be started.
bool OpenTextFileOutside(const std::string& viewerPath, const std::string& filePath);

// The desktop's opener (xdg-open) with the file or address. False when it
// is missing or could not be started.
bool DesktopOpen(const std::string& target);

// A web address in the user's default browser: the desktop's opener, then
// x-www-browser. False when neither could be started.
bool OpenInDefaultBrowser(const std::string& address);

// The program that `path` names when it is an executable file, or a name
// found on PATH; empty otherwise.
std::string FindOutsideProgram(const std::string& path);

}  // namespace velmora
