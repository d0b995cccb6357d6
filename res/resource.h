// Identifiers shared by Velbo7TInfo.rc and the dialog code in app/.
#ifndef VELBO7TINFO_RESOURCE_H
#define VELBO7TINFO_RESOURCE_H

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VELBO7TINFO_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_PORT 1000
#define IDC_SPIN 1002
#define IDC_CHECK_LINK 1003

#endif
