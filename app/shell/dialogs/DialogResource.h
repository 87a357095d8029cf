// Resource ids of the capture device dialogs and the HTML dialogs.
#pragma once

#define IDD_HTML_DIALOG 231      // About and DVD titles: one WebBrowser control
#define IDR_HTML_ABOUT 233       // the about page (HTML resource)
#define IDD_DEVICE_SEL 236
#define IDD_VCAP_CFG 237
#define IDR_GIF_BANNER 239       // the about page's banner (GIF resource)

#define IDC_HTML_BROWSER 1036

// Capture device selection.
#define IDC_DEV_VIDEO 1002
#define IDC_DEV_CONFIGURE 1003
#define IDC_DEV_AUDIO 1004
#define IDC_DEV_AUDIO_INPUT 1005
#define IDC_DEV_VIDEO_INPUT 1006
#define IDC_DEV_PROPERTY 1007
#define IDC_DEV_LEVEL 1009
#define IDC_DEV_LINE_NAME 1032

// Video capture device.
#define IDC_VCAP_CAMERA 1380
#define IDC_VCAP_VIDEO 1381
#define IDC_VCAP_TUNER 1382
#define IDC_VCAP_NAME 1614
