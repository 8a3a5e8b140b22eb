// The main form's editing handlers: each turns one control change into a key
// of the settings object and flushes the whole file at once.
#include <QDate>
#include <QTime>

#include "editor/file_types.h"
#include "editor/flag_scope.h"
#include "editor/main_form.h"
#include "editor/period_choice.h"
#include "platform/dates/date_time_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/settings/settings_schema.h"
#include "platform/text/string_list.h"
#include "platform/text/strings.h"

namespace schema = platform::settings_schema;

namespace editor {
namespace {

int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

[[noreturn]] void RefuseDirectory(const std::string& directory, const std::string& reason) {
  throw platform::EInOutError("The directory \"" + directory + "\" cannot be added: " + reason);
}

}  // namespace

// ---- Schedule ------------------------------------------------------------

void TForm1::chkclicked(QCheckBox* sender) {
  // The boxes set below must not run this handler again.
  TFlagScope detached(fPeriodClickAttached, false);
  platform::TMemIniFile& ini = fSettings.Obtain();
  if (auto period = PeriodFromCaption(sender->text().toStdString())) {
    const TPeriodClick click = PeriodClicked(*period, sender->isChecked());
    for (const auto& [key, value] : click.Keys)
      ini.WriteString(schema::kSectionSchedule, key, value);
    hourlychk->setChecked(click.Hourly);
    dailychk->setChecked(click.Daily);
    monthlychk->setChecked(click.Monthly);
    if (click.DaysOldEnabled) Daysoldspin->setEnabled(*click.DaysOldEnabled);
  }
  ini.UpdateFile();
}

void TForm1::schdatechange() {
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.WriteString(schema::kSectionSchedule, schema::kKeyDate, platform::DateToStr(PickerDate()));
  ini.UpdateFile();
}

void TForm1::schtimechange() {
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.WriteString(schema::kSectionSchedule, schema::kKeyTime,
                  platform::FormatDateTime(schema::kTimeFormat, PickerTime()));
  ini.UpdateFile();
}

void TForm1::Initialchkchange() {
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.WriteString(schema::kSectionSchedule, schema::kKeyInitial,
                  schema::FlagValue(Initialrunchk->isChecked()));
  ini.UpdateFile();
}

void TForm1::daysspin() {
  platform::TMemIniFile& ini = fSettings.Obtain();
  // The box has no lower limit of its own; moving it back to 0 runs this
  // handler once more, nested.
  if (Daysoldspin->value() < 0) SetDaysOld(0);
  ini.WriteString(schema::kSectionSchedule, schema::kKeyDaysOld,
                  std::to_string(Daysoldspin->value()));
  ini.UpdateFile();
}

// ---- Directories -----------------------------------------------------------

void TForm1::BrowseDirBtn() {
  std::string directory = "/";
  if (!SelectDirectory(fChooser, directory)) return;
  // A key ends at its first "=": such a path would come back as a shorter,
  // different directory.
  if (directory.find('=') != std::string::npos)
    RefuseDirectory(directory,
                    "the settings file cannot hold a directory path that contains \"=\"");
  const QString path = QString::fromStdString(directory);
  // The settings file matches keys with SameText: a path that differs from a
  // listed one only in case would take over that row's key, dropping its
  // folder from the file while both rows show.
  const QListWidgetItem* sameKey = nullptr;
  for (int i = 0; i < dirlistbox->count(); ++i) {
    const QListWidgetItem* row = dirlistbox->item(i);
    if (row->text() == path) return;
    if (!sameKey && platform::SameText(row->text().toStdString(), directory)) sameKey = row;
  }
  if (sameKey)
    RefuseDirectory(directory, "it differs from the listed directory \"" +
                                   sameKey->text().toStdString() +
                                   "\" only in letter case, which the settings file does not "
                                   "tell apart");
  {
    TFlagScope quiet(fQuiet, true);
    auto* row = new QListWidgetItem(path, dirlistbox);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Unchecked);
  }
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.WriteString(schema::kSectionDirectories, directory, schema::kOff);
  ini.UpdateFile();
}

void TForm1::dirlistchecked() {
  const int row = SelectedRow(dirlistbox);
  if (row < 0) return;
  platform::TMemIniFile& ini = fSettings.Obtain();
  QListWidgetItem* item = dirlistbox->item(row);
  ini.WriteString(schema::kSectionDirectories, item->text().toStdString(),
                  schema::FlagValue(item->checkState() == Qt::Checked));
  ini.UpdateFile();
}

void TForm1::dirlistselected() { dirremovebtn->setEnabled(SelectedRow(dirlistbox) >= 0); }

void TForm1::removediritembtn() {
  const int row = SelectedRow(dirlistbox);
  if (row < 0) return;
  std::string directory;
  {
    TFlagScope quiet(fQuiet, true);
    QListWidgetItem* item = dirlistbox->takeItem(row);
    directory = item->text().toStdString();
    delete item;
    // The list would move its selection to the next row; no row is chosen
    // until the user picks one, which then enables Remove again.
    dirlistbox->setCurrentRow(-1);
    dirlistbox->clearSelection();
  }
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.DeleteKey(schema::kSectionDirectories, directory);
  ini.UpdateFile();
  dirremovebtn->setEnabled(false);
}

// ---- File types ------------------------------------------------------------

void TForm1::Fileextonclick() {
  const std::string entry = FileTypeEntryText(fileextedit->text().toStdString());
  platform::TMemIniFile& ini = fSettings.Obtain();
  platform::TStringList lines;
  AddFileType(ini, entry, lines);
  ini.UpdateFile();
  FillExtList(FileTypeValues(lines));
}

void TForm1::Fileextdeleteonclick() {
  const QString entry =
      QString::fromStdString(FileTypeEntryText(fileextedit->text().toStdString()));
  int found = -1;
  for (int i = 0; i < extlistbox->count() && found < 0; ++i)
    if (extlistbox->item(i)->text() == entry) found = i;
  if (found < 0) return;
  {
    TFlagScope quiet(fQuiet, true);
    delete extlistbox->takeItem(found);
  }
  std::vector<std::string> rows;
  for (int i = 0; i < extlistbox->count(); ++i)
    rows.push_back(extlistbox->item(i)->text().toStdString());

  platform::TMemIniFile& ini = fSettings.Obtain();
  RewriteFileTypes(ini, rows);
  ini.UpdateFile();
  platform::TStringList lines;
  ini.ReadSectionValues(schema::kSectionFileExtensions, lines);
  FillExtList(FileTypeValues(lines));
}

void TForm1::getextensionfromlist() {
  const int row = SelectedRow(extlistbox);
  if (row >= 0) fileextedit->setText(extlistbox->item(row)->text());
}

// ---- Logs ------------------------------------------------------------------

void TForm1::logdirbrowseclick() {
  std::string directory = "/";
  if (!SelectDirectory(fChooser, directory)) return;
  logdir->setText(QString::fromStdString(directory));
  platform::TMemIniFile& ini = fSettings.Obtain();
  // Deleted first so that "dir" always moves to the end of its section.
  ini.DeleteKey(schema::kSectionLogging, schema::kKeyLogDir);
  ini.WriteString(schema::kSectionLogging, schema::kKeyLogDir, directory);
  ini.UpdateFile();
}

void TForm1::logingonchkclicked() {
  platform::TMemIniFile& ini = fSettings.Obtain();
  const bool on = loggingonchk->isChecked();
  ini.WriteString(schema::kSectionLogging, schema::kKeyLoggingOn, schema::FlagValue(on));
  fullloggingchk->setEnabled(on);
  ini.UpdateFile();
}

void TForm1::Fullloggingclicked() {
  platform::TMemIniFile& ini = fSettings.Obtain();
  ini.WriteString(schema::kSectionLogging, schema::kKeyFullLogging,
                  schema::FlagValue(fullloggingchk->isChecked()));
  ini.UpdateFile();
}

}  // namespace editor
