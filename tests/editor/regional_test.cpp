// The schedule across the two programs in real locales whose own date and
// time formats hold names, text, an unusual field order or a blank between
// hour and minute: the editor's first start writes "Date" and "Time" in the
// user's regional format, and the service, in the same locale, does its
// daily run exactly on that day at that time. The locales are compiled for
// the test with localedef into a folder named by LOCPATH.
#include <fcntl.h>
#include <sys/stat.h>

#include <QProcess>
#include <QtTest>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "platform/text/ini_file.h"
#include "service/purgeway_service.h"
#include "tests/editor/form_fixture.h"

using editortest::FormFixture;

// glibc keeps the locale data it loads for the life of the process, and with
// it the search path it built from LOCPATH: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

const char* const kSources = "/usr/share/i18n/locales/";
const char* const kLocales[] = {"ar_SA", "ce_RU", "nb_NO", "ta_IN"};

// The process locale switched to `name` (compiled under `locpath`) for the
// scope, and the process-wide regional record taken from it.
class ScopedLocale {
 public:
  ScopedLocale(const std::string& locpath, const std::string& name)
      : fSaved(std::setlocale(LC_ALL, nullptr)) {
    platform::EnsureProcessLocale();  // done first, so it cannot undo the switch later
    // Through Qt, whose lock the test watchdog thread's own environment
    // reads take: a bare setenv can move the environment under its getenv.
    qputenv("LOCPATH", QByteArray::fromStdString(locpath));
    Ok = std::setlocale(LC_ALL, (name + ".UTF-8").c_str()) != nullptr;
    std::setlocale(LC_NUMERIC, "C");
  }
  ~ScopedLocale() {
    std::setlocale(LC_ALL, fSaved.c_str());
    qunsetenv("LOCPATH");
  }
  bool Ok = false;

 private:
  std::string fSaved;
};

}  // namespace

class RegionalTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Compiled in parallel: each takes a couple of seconds.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const char* name : kLocales) {
      if (!QFileInfo::exists(QString(kSources) + name)) continue;
      auto run = std::make_unique<QProcess>();
      run->start("localedef",
                 {"-c", "-i", name, "-f", "UTF-8",
                  QString::fromStdString(fLocales.file(std::string(name) + ".UTF-8"))});
      runs.push_back(std::move(run));
    }
    for (auto& run : runs) run->waitForFinished(60000);
  }

  void editorScheduleRunsTheServiceInItsLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");  // 2024-06-13 as the editor writes it
    QTest::addColumn<QString>("time");  // 14:07
    // Names of day and month, and free text.
    QTest::newRow("ar_SA") << "ar_SA"
                           << "13/06/2024"
                           << "14:07";
    // Year, day, month.
    QTest::newRow("ce_RU") << "ce_RU"
                           << "2024.13.06"
                           << "14:07";
    // A month name after "dd. ", and "." between hour and minute.
    QTest::newRow("nb_NO") << "nb_NO"
                           << "13.06.2024"
                           << "14.07";
    // AM/PM and a blank before the hour.
    QTest::newRow("ta_IN") << "ta_IN"
                           << "13/6/24"
                           << "14:07";
  }

  void editorScheduleRunsTheServiceInItsLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const std::string name = locale.toStdString();
    if (!QFileInfo::exists(QString::fromStdString(fLocales.file(name + ".UTF-8") + "/LC_TIME")))
      QSKIP("localedef or the locale's source is missing");
    ScopedLocale scoped(fLocales.path(), name);
    if (!scoped.Ok) QSKIP("the compiled locale cannot be set");

    FormFixture f;  // the clock stands at 2024-03-05 14:07:30
    platform::FormatSettings() = platform::LocaleFormatSettings();
    f.Start();
    QVERIFY(f.Errors.empty());
    QCOMPARE(QString::fromStdString(f.Value("schedule", "Date")), date);
    QCOMPARE(QString::fromStdString(f.Value("schedule", "Time")), time);
    f.Stop();

    // What the user adds on the other tabs: a folder with an old log file.
    const std::string data = f.Temp("data");
    std::filesystem::create_directories(data);
    testsupport::WriteFileBytes(data + "/old.log", "x");
    const timespec old = platform::TimespecFromDateTime(platform::EncodeDate(2024, 1, 1));
    const timespec times[2] = {old, old};
    QCOMPARE(utimensat(AT_FDCWD, (data + "/old.log").c_str(), times, 0), 0);
    {
      platform::TMemIniFile ini(f.SettingsPath());
      ini.WriteString("Directories", data, "0");
      ini.WriteString("Fileextensions", "1", "log");
      ini.UpdateFile();
    }
    chmod(f.Folder().c_str(), 0755);

    std::vector<std::string> runs;
    auto service = std::make_unique<Tpurgewayservice>(f.Folder());
    service->Logger.setOnLog([&](platform::TPersistent*, const nxLogging::TNxLoggerMessage& m) {
      if (m.LogModule() == "Runtoday") runs.push_back(m.LogMessage());
    });
    auto tickAt = [&](int d, int h, int n) {
      f.Clock().Set(platform::EncodeDateTime(2024, 6, d, h, n, 5, 0));
      runs.clear();
      service->timerfire(service->purgewayrun);
      return runs;
    };
    f.Clock().Set(platform::EncodeDateTime(2024, 6, 12, 14, 0, 0, 0));
    bool started = true;
    service->Onstart(*service, started);
    QCOMPARE(tickAt(12, 14, 7), std::vector<std::string>{});  // the day before
    QCOMPARE(tickAt(13, 14, 6), std::vector<std::string>{});  // a minute early
    QVERIFY(std::filesystem::exists(data + "/old.log"));
    const std::vector<std::string> expected = {"Do daily run",
                                               "Run Complete. Reverting to schedule"};
    QCOMPARE(tickAt(13, 14, 7), expected);
    QVERIFY(!std::filesystem::exists(data + "/old.log"));
    service.reset();
  }

 private:
  testsupport::TempDir fLocales;
};

QTEST_MAIN(RegionalTest)
#include "regional_test.moc"
