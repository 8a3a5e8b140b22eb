// The Directories and File Types tabs: adding, ticking and removing
// directories through the directory dialog, adding and deleting file types
// with their numbering.
#include <QtTest>

#include "tests/editor/form_fixture.h"

using editortest::FormFixture;
using editortest::IniText;

namespace {

// The texts of the list's rows, top to bottom, for comparing with a QStringList.
QStringList Rows(const QListWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

// A whole schedule section ending in a blank line; tests append their sections after it and
// compare the whole file, so the editor must keep these bytes unchanged ahead of them.
const std::string Schedule = IniText({"[schedule]", "Hourly=0", "Daily=1", "Monthly=0",
                                      "Date=01/02/2025", "Time=03:04", "daysold=0", ""});

}  // namespace

class ListsTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- Directories --------------------------------------------------------

  void addTickAndRemoveADirectory() {
    FormFixture f;
    f.WriteSettings(Schedule);
    editor::TForm1& form = f.Start();
    // Tab 1 holds the directory list; Button1 opens the directory dialog, which takes one answer
    // from the queue.
    f.SelectTab(1);
    const std::string dir = f.Temp("new/logs");  // does not exist yet
    f.Answers.push_back(dir);
    form.Button1->click();

    // The dialog opened once, starting at "/".
    QCOMPARE(f.DialogStarts, std::vector<std::string>{"/"});
    QVERIFY(std::filesystem::is_directory(dir));  // created with its parent
    QCOMPARE(Rows(form.dirlistbox), QStringList{QString::fromStdString(dir)});
    QCOMPARE(form.dirlistbox->item(0)->checkState(), Qt::Unchecked);
    // A new row is stored unticked, as path=0, in a [Directories] section added after the
    // schedule.
    QCOMPARE(f.Settings(), Schedule + IniText({"[Directories]", (dir + "=0").c_str(), ""}));

    // The user ticks the row's box: the row is selected and stored as "1".
    form.dirlistbox->item(0)->setCheckState(Qt::Checked);
    // Each change of the tick writes the file at once; Value reads it back through a fresh ini
    // object.
    QCOMPARE(f.Value("Directories", dir), std::string("1"));
    QVERIFY(form.dirremovebtn->isEnabled());
    form.dirlistbox->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(f.Value("Directories", dir), std::string("0"));

    form.dirremovebtn->click();
    QCOMPARE(form.dirlistbox->count(), 0);
    // Removing the only row turns Remove off again.
    QVERIFY(!form.dirremovebtn->isEnabled());
    // The section stays, empty.
    QCOMPARE(f.Settings(), Schedule + IniText({"[Directories]", ""}));
    QVERIFY(f.Errors.empty());
  }

  // After Remove no row is chosen: Remove stays off until the user clicks
  // a row, and clicking the row that followed the removed one enables it.
  void removeLeavesNoRowSelected() {
    FormFixture f;
    f.WriteSettings(Schedule + IniText({"[Directories]", "/a=0", "/b=0", "/c=0", ""}));
    editor::TForm1& form = f.Start();
    form.show();
    // The window must be shown and exposed so that mouse clicks land on real item rectangles.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    f.SelectTab(1);
    QListWidget* list = form.dirlistbox;
    // Clicks the centre of a row in the viewport, as a user would, instead of setting the
    // selection in code.
    const auto click = [list](int row) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualItemRect(list->item(row)).center());
    };
    click(0);
    QVERIFY(form.dirremovebtn->isEnabled());
    form.dirremovebtn->click();
    QCOMPARE(Rows(list), (QStringList{"/b", "/c"}));
    // Both the selection and row 0, now "/b", are checked: the row that moved up must not inherit
    // the selection.
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(!list->item(0)->isSelected());
    QVERIFY(!form.dirremovebtn->isEnabled());

    click(0);
    QVERIFY(list->item(0)->isSelected());
    QVERIFY(form.dirremovebtn->isEnabled());
    form.dirremovebtn->click();
    QCOMPARE(Rows(list), QStringList{"/c"});
    // After "/a" and "/b" are gone, the file holds only "/c" under the same section.
    QCOMPARE(f.Settings(), Schedule + IniText({"[Directories]", "/c=0", ""}));
    QVERIFY(f.Errors.empty());
  }

  // A second path is browsed to while "Data/Logs" is listed and ticked. The
  // file matches keys without regard to case, so a path that differs only in
  // case is refused by name: adding it would replace the listed key.
  void addingBesideAListedDirectory_data() {
    QTest::addColumn<QString>("second");  // in the test folder
    QTest::addColumn<QString>("error");   // "" for none; %1 the second path, %2 the listed one
    const QString caseOnly =
        "The directory \"%1\" cannot be added: it differs from the listed directory \"%2\" "
        "only in letter case, which the settings file does not tell apart";
    QTest::newRow("exact duplicate: silently nothing") << "Data/Logs"
                                                       << "";
    QTest::newRow("last folder's case differs: refused") << "Data/logs" << caseOnly;
    QTest::newRow("every letter's case differs: refused") << "DATA/LOGS" << caseOnly;
    QTest::newRow("differs in more than case: added") << "Data/Logs2"
                                                      << "";
    QTest::newRow("a folder inside: added") << "Data/Logs/old"
                                            << "";
  }

  void addingBesideAListedDirectory() {
    QFETCH(QString, second);
    QFETCH(QString, error);
    FormFixture f;
    f.WriteSettings(Schedule);
    editor::TForm1& form = f.Start();
    f.SelectTab(1);
    const std::string first = f.Temp("Data/Logs");
    const std::string other = f.Temp(second.toStdString());
    f.Answers = {first, other};
    form.Button1->click();
    // Ticking stores 1, so the later checks can tell that the listed key was not replaced by the
    // second path.
    form.dirlistbox->item(0)->setCheckState(Qt::Checked);
    const QString firstRow = QString::fromStdString(first);
    const QString otherRow = QString::fromStdString(other);
    // An exact duplicate has no error and is still not added, so both tests are needed; for
    // "Data/Logs2" the error is empty and the paths differ, so added is true.
    const bool added = error.isEmpty() && other != first;
    const std::string firstOnly = Schedule + IniText({"[Directories]", (first + "=1").c_str(), ""});
    QCOMPARE(f.Settings(), firstOnly);
    // With the file deleted, any write by the second add would create it again, which
    // SettingsExist tells below.
    f.RemoveSettings();  // a refusal must leave it so: not even a write
    form.Button1->click();

    if (error.isEmpty())
      QVERIFY(f.Errors.empty());
    else
      QCOMPARE(f.Errors, std::vector<std::string>{error.arg(otherRow, firstRow).toStdString()});
    const QStringList rows = added ? QStringList{firstRow, otherRow} : QStringList{firstRow};
    QCOMPARE(Rows(form.dirlistbox), rows);
    if (added)
      QCOMPARE(f.Settings(), Schedule + IniText({"[Directories]", (first + "=1").c_str(),
                                                 (other + "=0").c_str(), ""}));
    else
      QVERIFY(!f.SettingsExist());
    // The list read back from the settings object: the same rows, the first
    // one under its own name and still ticked.
    f.SelectTab(0);
    // Leaving the tab and coming back refills the rows, this time from the settings object.
    f.SelectTab(1);
    QCOMPARE(Rows(form.dirlistbox), rows);
    QCOMPARE(form.dirlistbox->item(0)->checkState(), Qt::Checked);
  }

  void refusedDirectories_data() {
    QTest::addColumn<QString>("name");   // in the test folder; "" for the empty path
    QTest::addColumn<QString>("error");  // %1 stands for the path
    QTest::newRow("path with =") << "a=b"
                                 << "The directory \"%1\" cannot be added: the settings file "
                                    "cannot hold a directory path that contains \"=\"";
    QTest::newRow("empty path") << ""
                                << "Unable to create directory";
  }

  void refusedDirectories() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    FormFixture f;
    f.WriteSettings(Schedule);
    editor::TForm1& form = f.Start();
    f.SelectTab(1);
    // The empty row passes "" itself rather than a path in the test folder.
    const std::string path = name.isEmpty() ? "" : f.Temp(name.toStdString());
    f.Answers.push_back(path);
    form.Button1->click();
    // The "=" message names the path; the empty-path message has no %1 and is compared as it
    // stands.
    const QString expected = error.contains("%1") ? error.arg(QString::fromStdString(path)) : error;
    QCOMPARE(f.Errors, std::vector<std::string>{expected.toStdString()});
    QCOMPARE(form.dirlistbox->count(), 0);
    // On a refusal the file keeps only the schedule: no [Directories] section is added.
    QCOMPARE(f.Settings(), Schedule);
  }

  void cancelledDialogChangesNothing() {
    FormFixture f;
    f.WriteSettings(Schedule);
    editor::TForm1& form = f.Start();
    f.Answers.push_back(std::nullopt);
    // No tab was selected; deleting the file first shows that the cancelled dialog writes nothing.
    f.RemoveSettings();
    form.Button1->click();
    QVERIFY(!f.SettingsExist());
    QCOMPARE(form.dirlistbox->count(), 0);
  }

  void directoriesAreLoadedWithTheirTicks() {
    FormFixture f;
    // The header is written in lower case and still loads; "/c=yes" shows that a value other than
    // 1 leaves a row unticked.
    f.WriteSettings(Schedule + IniText({"[directories]", "/a=1", "/b=0", "/c=yes", "/d=1", ""}));
    editor::TForm1& form = f.Start();
    f.SelectTab(2);  // the copy is read now
    // Deleting the file after tab 2 was selected shows that tab 1 fills its rows from the copy,
    // not from disk.
    f.RemoveSettings();
    f.SelectTab(1);
    QCOMPARE(Rows(form.dirlistbox), (QStringList{"/a", "/b", "/c", "/d"}));
    QCOMPARE(form.dirlistbox->item(0)->checkState(), Qt::Checked);
    QCOMPARE(form.dirlistbox->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(form.dirlistbox->item(2)->checkState(), Qt::Unchecked);
    QCOMPARE(form.dirlistbox->item(3)->checkState(), Qt::Checked);
    QVERIFY(!f.SettingsExist());  // loading writes nothing
    QVERIFY(!form.dirremovebtn->isEnabled());
    // Remove with no row selected does nothing.
    form.dirremovebtn->setEnabled(true);
    form.dirremovebtn->click();
    QCOMPARE(form.dirlistbox->count(), 4);
    QVERIFY(!f.SettingsExist());
  }

  // ---- File types ---------------------------------------------------------

  void addFileTypes_data() {
    QTest::addColumn<QString>("stored");  // "Fileextensions" lines, "|"-separated
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("rows");
    // stored and expected separate lines with "|"; an empty stored means no [Fileextensions]
    // section at all.
    QTest::newRow("first, dot and blanks removed") << ""
                                                   << " .log "
                                                   << "1=log" << QStringList{"log"};
    // Numbers 1 and 3 are taken, so 2 is used, yet the new line goes last.
    QTest::newRow("lowest free number, last line")
        << "1=log|3=tmp"
        << "bak"
        << "1=log|3=tmp|2=bak" << QStringList{"log", "tmp", "bak"};
    QTest::newRow("exact duplicate refused") << "1=log"
                                             << "log"
                                             << "1=log" << QStringList{"log"};
    // The duplicate check here minds case, unlike the directory check, so "LOG" beside "log" is
    // added.
    QTest::newRow("case differs: not a duplicate") << "1=log"
                                                   << "LOG"
                                                   << "1=log|2=LOG" << QStringList{"log", "LOG"};
    // Stripping the dot leaves an empty type, which is still numbered and listed.
    QTest::newRow("a lone dot adds an empty type") << "1=log"
                                                   << "."
                                                   << "1=log|2=" << QStringList{"log", ""};
  }

  void addFileTypes() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(QStringList, rows);
    FormFixture f;
    std::string file = Schedule;
    if (!stored.isEmpty()) {
      file += "[Fileextensions]\r\n";
      for (const QString& line : stored.split('|')) file += line.toStdString() + "\r\n";
      file += "\r\n";
    }
    f.WriteSettings(file);
    editor::TForm1& form = f.Start();
    f.SelectTab(2);
    form.fileextedit->setText(typed);
    f.RemoveSettings();  // a duplicate is written all the same
    form.Fileextaddbtn->click();

    std::string section = "[Fileextensions]\r\n";
    for (const QString& line : expected.split('|')) section += line.toStdString() + "\r\n";
    // The expected section is built the same way and must be all of the file after the schedule,
    // ending in a blank line.
    QCOMPARE(f.Settings(), Schedule + section + "\r\n");
    QCOMPARE(Rows(form.extlistbox), rows);
    QCOMPARE(form.fileextedit->text(), typed);  // the box keeps its text
    QVERIFY(f.Errors.empty());
  }

  void deleteFileTypes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");  // the whole file after the schedule
    QTest::addColumn<QStringList>("rows");
    const QString three = QString::fromStdString(
        IniText({"[Fileextensions]", "1=log", "2=tmp", "3=bak", "", "[Logging]", "dir=/l", ""}));
    // Deleting renumbers the remaining types from 1 and writes the section again after [Logging].
    QTest::newRow("the middle of three: renumbered, moved to the end")
        << "tmp" << three
        << QString::fromStdString(
               IniText({"[Logging]", "dir=/l", "", "[Fileextensions]", "1=log", "2=bak", ""}))
        << QStringList{"log", "bak"};
    // The dot of ".log" is stripped before matching, so "7=log" goes, and with the last type gone
    // the section header goes as well.
    QTest::newRow("the only one: the section goes")
        << ".log" << QString::fromStdString(IniText({"[Fileextensions]", "7=log", ""})) << ""
        << QStringList{};
  }

  void deleteFileTypes() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(QStringList, rows);
    FormFixture f;
    f.WriteSettings(Schedule + stored.toStdString());
    editor::TForm1& form = f.Start();
    f.SelectTab(2);
    form.fileextedit->setText(typed);
    // Delete matches the text in the box, not a row selected in the list.
    form.extdeletebtn->click();
    QCOMPARE(QString::fromStdString(f.Settings()), QString::fromStdString(Schedule) + expected);
    QCOMPARE(Rows(form.extlistbox), rows);
    QVERIFY(f.Errors.empty());
  }

  void deleteWithoutAMatchTouchesNothing() {
    FormFixture f;
    f.WriteSettings(Schedule + IniText({"[Fileextensions]", "1=log", ""}));
    editor::TForm1& form = f.Start();
    f.SelectTab(2);
    f.RemoveSettings();
    // "LOG" does not match "log", and the deleted file stays deleted: a miss writes nothing.
    form.fileextedit->setText("LOG");
    form.extdeletebtn->click();
    QVERIFY(!f.SettingsExist());
    QCOMPARE(Rows(form.extlistbox), QStringList{"log"});
  }

  void selectingATypeCopiesItForDelete() {
    FormFixture f;
    f.WriteSettings(Schedule + IniText({"[Fileextensions]", "1=log", "2=tmp", ""}));
    editor::TForm1& form = f.Start();
    f.SelectTab(2);
    // Making row 1 current copies its text into the box, which Delete then uses; "log" keeps key 1
    // and key 2 is gone.
    form.extlistbox->setCurrentRow(1);
    QCOMPARE(form.fileextedit->text(), QString("tmp"));
    form.extdeletebtn->click();
    QCOMPARE(Rows(form.extlistbox), QStringList{"log"});
    QCOMPARE(f.Value("Fileextensions", "1"), std::string("log"));
    QCOMPARE(f.Value("Fileextensions", "2"), std::string("<absent>"));
  }
};

QTEST_MAIN(ListsTest)
#include "lists_test.moc"
