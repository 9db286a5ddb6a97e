// The main window's "Click here Quota Management".

#include "ui/CKAVRI_VelmoDlg.h"
#include "ui/CQuota_Dlg.h"

#include <QCheckBox>

namespace velmo::ui {

void CKAVRI_VelmoDlg::QuotaManagement()
{
    // The device tables do not change under a running list operation or job.
    if (IsListBusy() || m_state.Sending().SendingActive.load() || RefuseEmptyList(false))
        return;
    if (RunQuotaWindow(m_state.Devices(), m_list->RowCount(), m_messages, this))
        m_ui.quota->setChecked(true);
}

} // namespace velmo::ui
