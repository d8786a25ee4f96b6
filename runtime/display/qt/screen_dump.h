// A plain-text description of what the program's windows show now, for end-to-end tests and
// bug reports: every shown window with its title and, for each control, its number, state and
// text; list boxes with their rows as the person sees them and the highlighted row.
//
//   window	Mivo Companies
//   control	2	button	enabled	shown	&Insert
//   row	1	3	selected	ACME|...
//
// Fields are separated by tabs, a list row's cells by "|". Concealed entries show "<concealed>".
#pragma once

#include <QString>

namespace mivo::qt {

// GUI thread.
QString DescribeScreen();

// Writes DescribeScreen() to `path` whole (temporary file, then rename), so that a reader
// never sees half of it. GUI thread; false when the file cannot be written.
bool WriteScreenDescription(const QString& path);

// Saves a picture of every shown top-level window into `folder` as "<title>.png" (blanks in
// the title become "-"; an untitled window is "untitled"). GUI thread; the number saved.
int SaveWindowPictures(const QString& folder);

}  // namespace mivo::qt
