// The attachment list of the message window, and opening and saving attachments.
#include "viewer/emailview.h"

#include <QTreeWidget>

void TfrmEmailView::LoadAttachmentList() { RzListView1->clear(); }
void TfrmEmailView::RzListView1DblClick() {}
void TfrmEmailView::pmuAttachementsPopup() {}
void TfrmEmailView::Save1Click() {}
void TfrmEmailView::SaveAll1Click() {}
