// Times how long Signer takes from its start to listing a large task store: 10,000 tasks (every
// tenth subject in folded encoded words) and 1,000 queued messages of the user named in Signer.ini,
// listed before any login; then how long the lists take to show only the rows holding a typed word,
// and all of them again. Prints each run and the medians. Usage: signer_bench [runs]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/signer_app.h"
#include "store/task_store.h"
#include "views/queue_view.h"
#include "views/signer_view.h"

namespace {

constexpr int kTasks = 10000;
constexpr int kQueued = 1000;
constexpr qint64 kGiveUpMs = 300000;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A task as the store keeps it; written directly, since the store's own writer syncs every file.
void WriteTask(const std::string& dir, int number) {
  const std::string id = FormatTaskId(std::to_string(number));
  // "关于下季度合作的" "几点建议" in two encoded words.
  const std::string subject = number % 10 == 0 ? "=?utf-8?b?5YWz5LqO5LiL5a2j5bqm5ZCI5L2c55qE?= "
                                                 "=?utf-8?b?5Yeg54K55bu66K6u?= " +
                                                     std::to_string(number)
                                               : "Quarterly figures " + std::to_string(number);
  WriteFile(TaskMessagePath(dir, id),
            "Received: from pc1 by demo.test with ESMTP id md5" + std::to_string(number) +
                ".msg\r\nFrom: \"Ann\" <ann@demo.test>\r\nTo: bob@example.test\r\nSubject: " +
                subject + "\r\n\r\nPlease send this.\r\n");
  WriteFile(TaskHeadPath(dir, id),
            "[Head]\r\nFrom=\"Ann\" <ann@demo.test>\r\nTo=bob@example.test\r\n"
            "Cc=\r\nBcc=\r\nSubject=" +
                subject + "\r\nMsgId=" + id + "\r\nWaterId=with ESMTP id md5" +
                std::to_string(number) + "\r\n");
}

void WriteStore() {
  WriteFile("Signer.ini",
            "[Login]\r\nUserName=boss\r\nServer=127.0.0.1\r\nPort=110\r\nSMTPPort=25\r\n");
  QDir().mkpath("HOME_boss/Queue");
  for (int number = 1; number <= kTasks; ++number) WriteTask("HOME_boss", number);
  for (int number = kTasks + 1; number <= kTasks + kQueued; ++number)
    WriteTask("HOME_boss/Queue", number);
  WriteFile("HOME_boss/HiWater.mrk",
            "[Indicator]\r\nId=" + std::to_string(kTasks + kQueued) + "\r\n");
}

struct tagTimes {
  qint64 listed = -1;   // from the start until both lists are full
  qint64 found = -1;    // typing a word into the find box until the lists show its rows
  qint64 cleared = -1;  // clearing it until they show every row again
};

tagTimes TimeOneStart() {
  QTemporaryDir dir;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  WriteStore();
  QElapsedTimer timer;
  timer.start();
  tagTimes times;
  {
    CSignerApp app({.m_bCheckAtStart = false});
    if (app.InitInstance()) {
      while (timer.elapsed() < kGiveUpMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (app.m_pTaskView->RowCount() == kTasks && app.m_pQueueView->RowCount() == kQueued) {
          times.listed = timer.elapsed();
          break;
        }
      }
      if (times.listed >= 0) {
        QLineEdit* find = app.MainFrame()->FindBox();
        timer.restart();
        find->setText(QStringLiteral("合作的几点建议 777"));  // one task: 7770
        QApplication::processEvents();
        times.found = timer.elapsed();
        if (app.m_pTaskView->RowCount() != 1) times.found = -1;
        timer.restart();
        find->clear();
        QApplication::processEvents();
        times.cleared = timer.elapsed();
        if (app.m_pTaskView->RowCount() != kTasks) times.cleared = -1;
      }
    }
  }
  QDir::setCurrent(previous);
  return times;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<qint64> listed, found, cleared;
  for (int run = 0; run < runs; ++run) {
    const tagTimes times = TimeOneStart();
    if (times.listed < 0 || times.found < 0 || times.cleared < 0) {
      std::printf("the lists were not full after %lld s, or the find box showed other rows\n",
                  static_cast<long long>(kGiveUpMs / 1000));
      return 1;
    }
    std::printf("run %d: listed %lld ms, found %lld ms, cleared %lld ms\n", run + 1,
                static_cast<long long>(times.listed), static_cast<long long>(times.found),
                static_cast<long long>(times.cleared));
    listed.push_back(times.listed);
    found.push_back(times.found);
    cleared.push_back(times.cleared);
  }
  const auto median = [](std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return static_cast<long long>(values[values.size() / 2]);
  };
  std::printf("listing %d tasks and %d queued messages at start: median %lld ms (goal < 1000 ms)\n",
              kTasks, kQueued, median(listed));
  std::printf(
      "showing the rows of a typed word: median %lld ms, all rows again %lld ms "
      "(goal < 100 ms)\n",
      median(found), median(cleared));
  return 0;
}
