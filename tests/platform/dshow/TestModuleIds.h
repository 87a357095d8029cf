// Class ids and resource ids of the test module kvdshowtest.ax.
#pragma once

#include <windows.h>

// The test module also serves the invert filter (CLSID_KvTestInvert, TestInvert.h).
// {3FE3C48A-329E-497F-8EAD-2251EE819A67}
static const GUID CLSID_KvTestPage = {0x3fe3c48a, 0x329e, 0x497f, {0x8e, 0xad, 0x22, 0x51, 0xee, 0x81, 0x9a, 0x67}};

#define IDD_KV_TEST_PAGE 100
#define IDC_KV_TEST_EDIT 1000
#define IDS_KV_TEST_PAGE_TITLE 101

#define KV_TEST_MODULE_FILE L"kvdshowtest.ax"
#define KV_TEST_INVERT_CLASS_NAME L"Kv test invert"
#define KV_TEST_INVERT_FILTER_NAME L"Kv Test Invert (C)"
#define KV_TEST_PAGE_CLASS_NAME L"Kv test page"
