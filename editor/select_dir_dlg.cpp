/*
 * Builds the directory dialog on a file-system model that lists directories and drives, and wraps
 * it as a chooser that SelectDirectory runs. SelectDirectory creates a missing directory before it
 * hands the path back. Picking in the tree writes the edit box. accept checks that the path exists
 * and asks through ConfirmCreate. The edit box's text is what callers receive.
 */
#include "editor/select_dir_dlg.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/files/files.h"

namespace editor {

TSelectDirDlg::TSelectDirDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SelectDirDlg");
  setWindowTitle("Select Directory");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  fModel = new QFileSystemModel(this);
  // Files are never listed, and the . and .. entries are left out.
  fModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  fModel->setRootPath("/");

  fTree = new QTreeView(this);
  fTree->setObjectName("DirTree");
  fTree->setModel(fModel);
  // Only column 0, the name, stays visible, so the view is a plain tree.
  for (int column = 1; column < fModel->columnCount(); ++column) fTree->hideColumn(column);
  fTree->header()->hide();

  fEdit = new QLineEdit(this);
  fEdit->setObjectName("DirEdit");

  fButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(fButtons, &QDialogButtonBox::accepted, this, &TSelectDirDlg::accept);
  connect(fButtons, &QDialogButtonBox::rejected, this, &TSelectDirDlg::reject);

  // Choosing in the tree fills the edit box; typing never moves the tree.
  connect(fTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) fEdit->setText(fModel->filePath(current));
          });

  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Directory &Name:", this);
  label->setBuddy(fEdit);
  layout->addWidget(fTree, 1);
  layout->addWidget(label);
  layout->addWidget(fEdit);
  layout->addWidget(fButtons);
  resize(360, 400);

  // By default this asks with the real message box; a test may replace it before exec.
  ConfirmCreate = [this] { return AskCreate(); };
}

QString TSelectDirDlg::Directory() const { return fEdit->text(); }

void TSelectDirDlg::SetDirectory(const QString& directory) {
  // A path the model has no valid index for leaves the tree selection as it was, but the edit box
  // still gets the text.
  QModelIndex index = fModel->index(directory);
  if (index.isValid()) {
    fTree->setCurrentIndex(index);
    fTree->scrollTo(index);
  }
  fEdit->setText(directory);
}

bool TSelectDirDlg::AskCreate() {
  return QMessageBox::question(this, "Confirm",
                               "The specified directory does not exist. Create it?",
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TSelectDirDlg::accept() {
  // An existing directory closes the dialog at once. Otherwise No returns here and keeps the
  // dialog open, and Yes closes it without creating anything.
  if (!platform::DirectoryExists(Directory().toStdString()) && !ConfirmCreate()) return;
  QDialog::accept();
}

TDirectoryChooser DialogDirectoryChooser(QWidget* parent) {
  return [parent](std::string& directory) {
    TSelectDirDlg dialog(parent);
    dialog.SetDirectory(QString::fromStdString(directory));
    if (dialog.exec() != QDialog::Accepted) return false;
    directory = dialog.Directory().toStdString();
    return true;
  };
}

bool SelectDirectory(const TDirectoryChooser& chooser, std::string& directory) {
  // Works on a copy, so Cancel leaves the caller's string untouched.
  std::string chosen = directory;
  if (!chooser(chosen)) return false;
  // Only the empty path makes ForceDirectories raise; any other failure
  // leaves the path to be stored all the same.
  if (!platform::DirectoryExists(chosen)) platform::ForceDirectories(chosen);
  directory = chosen;
  return true;
}

}  // namespace editor
