// A template browser with recording fakes around it, and a one-line picture
// of each node for comparing whole trees.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/TemplateBrowser.h"
#include "fakes/BrowserRig.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeTreeView.h"
#include "fakes/RecordingSink.h"

namespace kdr::test {

// "index parent-index key | text | image", parent 0 for a root.
inline std::string Describe(const browser::Node& node) {
  return std::to_string(node.Index()) + " " + std::to_string(node.Parent() ? node.Parent()->Index() : 0) + " " +
         ToUtf8(node.Key()) + " | " + ToUtf8(node.Text()) + " | " + std::to_string(node.Image());
}

inline std::vector<std::string> DescribeTree(browser::Nodes& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(Describe(node));
  return out;
}

struct TemplateBrowserRig {
  EventLog log;
  RecordingSink sink;
  WalkerHost host{log};
  FakeShellFactory fakeShells{log};
  FakeButtons buttons{log};
  FakeTreeView view{log};
  std::wstring appExtension;
  int okRuns = 0;
  std::unique_ptr<browser::TemplateBrowser> browser;

  // Made on demand, so that a test can set the host up first.
  browser::TemplateBrowser& Make(browser::ShellFactory* shells = nullptr) {
    browser = std::make_unique<browser::TemplateBrowser>(
        browser::BrowserContext{sink, host, shells ? *shells : fakeShells, buttons, &view, 0, appExtension,
                                [this] {
                                  log.Add("runOk");
                                  ++okRuns;
                                },
                                nullptr});
    return *browser;
  }
  browser::Nodes& nodes() { return browser->TreeNodes(); }
  std::vector<std::string> tree() { return DescribeTree(browser->TreeNodes()); }
};

}  // namespace kdr::test
