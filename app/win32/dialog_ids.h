// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Resource and control identifiers of the "Download" dialog. The resource script and the
// dialog's code both include this file, and test drivers find the controls by these numbers:
// the values stay as they are. Plain #defines, since the resource compiler reads them too.

// The dialog template itself (TForm1), by number.
#define IDD_FORM1 100
// The manifest that asks for the common controls, version 6 (resource type 24, id 1).
#define IDR_MANIFEST 1

// ComboBox1: the connection, a drop-down list that can only select.
#define IDC_COMBOBOX1 1001
// Label22: "Connect to".
#define IDC_LABEL22 1002
// Label32: "File".
#define IDC_LABEL32 1003
// ComboBox4: the image file's name, an editable combo box with the recent files.
#define IDC_COMBOBOX4 1004
// Button14: "Browse".
#define IDC_BUTTON14 1005
// Button15: "Download".
#define IDC_BUTTON15 1006
// ProgressBar3: the page progress.
#define IDC_PROGRESSBAR3 1007
// Label33: the status line.
#define IDC_LABEL33 1008
// Button1: "Close".
#define IDC_BUTTON1 1009

// Timer1: the once-a-second connection refresh, a timer of the dialog window.
#define IDT_TIMER1 1
