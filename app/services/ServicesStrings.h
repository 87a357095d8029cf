// String-table ids of the services' resources (ServicesStrings.rc). The ids 8992 to 9023
// form the two string-table blocks of this file: no other resource file may use them.
#pragma once

#define IDS_MSGBOX_OK 9001
#define IDS_MSGBOX_CANCEL 9002
#define IDS_MSGBOX_HELP 9006
#define IDS_MSGBOX_YES 9007
#define IDS_MSGBOX_NO 9008
