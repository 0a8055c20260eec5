// The three pages of a session and the top-level sheet that holds them, made
// and taken down in one order for the desktop program and for commands that
// run the pages headless, with the session's Ethernet configuration that the
// pages share.
#pragma once

#include <memory>

#include "fields/ethernet_config.h"

namespace orn {

class CContentsParentDlg;
class CDiagnostics;
class CProgrammingParentDlg;
class CTopLevelPropertySheet;

class SessionPages {
 public:
  // The pages exist as objects at once; they become windows with the sheet.
  SessionPages();
  // Clears the process-wide references, then destroys the sheet and the
  // pages, the last made first.
  ~SessionPages();
  SessionPages(const SessionPages&) = delete;
  SessionPages& operator=(const SessionPages&) = delete;

  CContentsParentDlg& Contents() { return *contents_; }
  CProgrammingParentDlg& Programming() { return *programming_; }
  CDiagnostics& Diagnostics() { return *diagnostics_; }
  // The Ethernet configuration: its groups exist once the contents page is
  // initialised, bound to that page's controls.
  EthernetConfig& Ethernet() { return ethernet_; }

  // Makes the top-level sheet, sets the process-wide references to it and to
  // the pages, and adds the three pages. All three become windows together
  // with the sheet, so hidden pages run their timers and answer sibling
  // queries from the start. Called once.
  CTopLevelPropertySheet& BuildSheet();
  // The sheet once built, else null.
  CTopLevelPropertySheet* Sheet() { return sheet_.get(); }

 private:
  // First made, last gone: every page refers to it.
  EthernetConfig ethernet_;
  std::unique_ptr<CContentsParentDlg> contents_;
  std::unique_ptr<CProgrammingParentDlg> programming_;
  std::unique_ptr<CDiagnostics> diagnostics_;
  std::unique_ptr<CTopLevelPropertySheet> sheet_;
};

}  // namespace orn
