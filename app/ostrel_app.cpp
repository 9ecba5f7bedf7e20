#include "app/ostrel_app.h"

#include "app/ostrel_dlg.h"

bool COstrelApp::InitInstance() {
    COstrelDlg dialog(backend_, mode_);
    dialog.DoModal();  // its result is not used
    return false;
}
