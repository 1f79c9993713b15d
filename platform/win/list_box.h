// The built-in "LISTBOX" child window class: a list of CP932 lines with one selection. It keeps the
// lines and answers its messages; it draws nothing of its own.
#pragma once
#include "platform/win/win_types.h"

#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_NOINTEGRALHEIGHT 0x0100u
#define LBS_STANDARD 0x00A00003u

#define LB_ADDSTRING 0x0180u      // lParam: text; returns the new index
#define LB_INSERTSTRING 0x0181u   // wParam: index (-1 appends)
#define LB_DELETESTRING 0x0182u   // returns the count left
#define LB_RESETCONTENT 0x0184u
#define LB_SETCURSEL 0x0186u      // wParam: index, -1 clears; LB_ERR for an index past the end
#define LB_GETCURSEL 0x0188u
#define LB_GETTEXT 0x0189u        // wParam: index, lParam: buffer; returns the length
#define LB_GETTEXTLEN 0x018Au
#define LB_GETCOUNT 0x018Bu
#define LB_SETTOPINDEX 0x0197u
#define LB_GETTOPINDEX 0x018Eu

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
