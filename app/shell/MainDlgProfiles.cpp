// The profile box and the profile menu's Save, Save as, Rename and Delete.
#include "app/shell/MainDlg.h"

#include "app/engine/model/CnvProfile.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/ProgramInfo.h"
#include "app/services/RegistryStore.h"
#include "app/shell/ShellServices.h"
#include "app/shell/SimpleInputDlg.h"

namespace {

// Goes by the attributes alone, so a folder of that name counts as existing too.
bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file of the profiles folder that does not exist yet, named after the profile.
std::string NewProfileFileName(const std::string& name)
{
    std::string base;
    // Each character Windows forbids in a file name becomes an underscore: "TV: 4/3" gives "TV_
    // 4_3". The cast keeps bytes above 127 from comparing as negative and being replaced as
    // control characters.
    for (char c : name)
        base.push_back(strchr("\\/:*?\"<>|", c) || static_cast<unsigned char>(c) < 32 ? '_' : c);
    if (base.empty())
        base = "Profile";
    const std::string folder = GetProfilesFolder();
    std::string path = folder + "\\" + base + ".cpf";
    // Numbering starts at 2: with "AVI.cpf" taken it tries "AVI (2).cpf", then "AVI (3).cpf". The
    // file is not created here, so the name is free only at the time of the check.
    for (int n = 2; FileExists(path); ++n)
        path = folder + "\\" + base + " (" + std::to_string(n) + ").cpf";
    return path;
}

void ShowWriteError(HWND owner, const std::string& path)
{
    const std::string text = "The profile could not be written to<br>\"" + path + "\"!";
    GetShellServices().MessageBox(owner, text.c_str(), "Error", MB_ICONERROR);
}

} // namespace

// The box's index serves directly as the index into g_ProfileList, so the box must keep the order
// in which FillProfileCombo adds the names. Null means no box yet or nothing selected. Callers
// here don't use the pointer after FillProfileCombo, which reloads the list.
CCnvProfile* CMainDlg::GetSelectedProfile() const
{
    if (!m_profileCombo)
        return nullptr;
    const LRESULT index = SendMessageA(m_profileCombo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return nullptr;
    return g_ProfileList.GetAt(static_cast<size_t>(index));
}

void CMainDlg::FillProfileCombo()
{
    // The selected name is stored before the reload and read back below, which carries the
    // selection over the refill. After a rename the profile already has its new name, so that one
    // is looked for.
    if (CCnvProfile* profile = GetSelectedProfile())
        GetMruStore()->WriteString("DefaultProfile", profile->GetName().c_str());
    g_ProfileList.LoadAll();
    SendMessageA(m_profileCombo, CB_RESETCONTENT, 0, 0);
    for (const auto& profile : g_ProfileList)
        SendMessageA(m_profileCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(profile->GetName().c_str()));
    if (SendMessageA(m_profileCombo, CB_GETCOUNT, 0, 0) <= 0)
        return;
    const std::string last = GetMruStore()->ReadString("DefaultProfile", "AVI");
    // A name no longer in the box, such as that of a profile just deleted, falls back to the first
    // entry.
    if (SendMessageA(m_profileCombo, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(last.c_str())) == CB_ERR)
        SendMessageA(m_profileCombo, CB_SETCURSEL, 0, 0);
    // Windows sends no CBN_SELCHANGE for a selection made by message, so the handler is called
    // directly.
    BOOL handled = TRUE;
    OnProfileSelChange(CBN_SELCHANGE, IDC_MAIN_PROFILE, m_profileCombo, handled);
}

LRESULT CMainDlg::OnProfileSelChange(WORD, WORD, HWND, BOOL&)
{
    CCnvProfile* profile = GetSelectedProfile();
    // With tasks in the list the parameters shown belong to the selected task, so the profile's
    // appear only while the list is empty.
    if (g_TaskList.GetCount() == 0 && profile)
        m_paramList.ShowParams(profile);
    return 0;
}

LRESULT CMainDlg::OnProfileMenu(WORD, WORD, HWND, BOOL&)
{
    if (GetSelectedProfile())
        TrackPopupAtCursor(IDR_PROFILE_MENU);
    return 0;
}

LRESULT CMainDlg::OnProfileCommand(WORD, WORD id, HWND, BOOL&)
{
    switch (id) {
    case ID_PROFILE_SAVE:
        SaveProfile();
        break;
    case ID_PROFILE_SAVEAS:
        SaveProfileAs();
        break;
    case ID_PROFILE_RENAME:
        RenameProfile();
        break;
    case ID_PROFILE_DELETE:
        DeleteProfile();
        break;
    default:
        break;
    }
    return 0;
}

void CMainDlg::SaveProfile()
{
    if (CCnvProfile* profile = GetSelectedProfile()) {
        if (profile->Save(profile->GetPath().c_str(), profile->GetName().c_str()))
            SetStatusText("Profile saved");
        else
            ShowWriteError(m_hWnd, profile->GetPath());
    }
    FillProfileCombo();
}

void CMainDlg::SaveProfileAs()
{
    CCnvProfile* profile = GetSelectedProfile();
    if (!profile) {
        FillProfileCombo();
        return;
    }
    std::string candidate;
    // The candidate is empty only on the first pass, so the warning appears from the second on.
    // Each pass offers the profile's current name again; confirming it unchanged is refused, as
    // the list already holds it.
    for (;;) {
        if (!candidate.empty())
            GetShellServices().MessageBox(m_hWnd,
                                          "This profile name has already been used, please select another one!",
                                          LoadResString(IDS_WARNING), MB_ICONEXCLAMATION);
        candidate = profile->GetName();
        if (!RunSimpleInput("Please change the profile name:", candidate))
            return;
        if (!g_ProfileList.FindByName(candidate.c_str()))
            break;
    }
    profile->SetName(candidate);

    // A new file in the profiles folder: starting on the profile's own file would make
    // the copy replace the original.
    char path[MAX_PATH] = {};
    // Cuts a longer path to 259 characters and keeps the final NUL.
    lstrcpynA(path, NewProfileFileName(candidate).c_str(), MAX_PATH);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = "Profile file(*.cpf)\0*.cpf\0All files(*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = "cpf";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetShellServices().GetSaveFileName(&ofn))
        return;
    // Writes to the path the dialog returned, not to the profile's own GetPath.
    if (profile->Save(path, candidate.c_str()))
        SetStatusText("Profile saved");
    else
        ShowWriteError(m_hWnd, path);
    FillProfileCombo();
}

void CMainDlg::RenameProfile()
{
    CCnvProfile* profile = GetSelectedProfile();
    std::string name = profile ? profile->GetName() : std::string();
    if (profile && RunSimpleInput("Please input new profile name:", name)) {
        profile->SetName(name);
        // Only the name inside the profile changes; the file keeps its own, so "AVI.cpf" stays
        // "AVI.cpf" whatever the profile is called.
        if (profile->Save(profile->GetPath().c_str(), name.c_str()))
            SetStatusText("Profile renamed");
        else
            ShowWriteError(m_hWnd, profile->GetPath());
    }
    FillProfileCombo();
}

void CMainDlg::DeleteProfile()
{
    if (GetShellServices().MessageBox(m_hWnd, "Are you sure to delete this profile?", "Confirm",
                                      MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The selection is read after the question, so no profile pointer is held while the box runs
    // its message loop.
    if (CCnvProfile* profile = GetSelectedProfile()) {
        if (DeleteFileA(profile->GetPath().c_str()))
            SetStatusText("Profile deleted");
        else
            GetShellServices().MessageBox(m_hWnd, "The profile file could not be deleted!", "Error", MB_ICONERROR);
    }
    FillProfileCombo();
}
