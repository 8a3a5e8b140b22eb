#pragma once
// The directory dialog of the Browse buttons: a directory tree, an edit box
// that accepts any path (also one that does not exist), OK and Cancel, no
// Help button. OK on a path that does not exist asks "The specified
// directory does not exist. Create it?" with Yes and No; No keeps the dialog
// open. Creating the directory is SelectDirectory's job, not the dialog's.
//
// User-interface thread only.
#include <QDialog>
#include <functional>
#include <string>

class QFileSystemModel;
class QLineEdit;
class QTreeView;
class QDialogButtonBox;

namespace editor {

class TSelectDirDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectDirDlg(QWidget* parent = nullptr);

  // The edit box's text, unchanged (no delimiter added or removed).
  QString Directory() const;
  // Shows `directory` in the edit box and selects it in the tree.
  void SetDirectory(const QString& directory);

  // Asks the create question; true for Yes. Replaceable so that tests can
  // answer without a modal loop.
  std::function<bool()> ConfirmCreate;

  QLineEdit* DirEdit() const { return fEdit; }
  QTreeView* DirTree() const { return fTree; }
  QDialogButtonBox* Buttons() const { return fButtons; }

 public slots:
  void accept() override;

 private:
  bool AskCreate();

  QFileSystemModel* fModel;
  QTreeView* fTree;
  QLineEdit* fEdit;
  QDialogButtonBox* fButtons;
};

// The modal part of a directory choice: gets the starting directory, returns
// true on OK with `directory` set to the dialog's edit box, false on Cancel
// with `directory` untouched.
using TDirectoryChooser = std::function<bool(std::string& directory)>;

// The real chooser: TSelectDirDlg, modal, on `parent`.
TDirectoryChooser DialogDirectoryChooser(QWidget* parent);

// The directory-selection routine: asks `chooser`; on OK creates the chosen
// directory with every missing parent when it does not exist. A directory
// that cannot be created is returned all the same; an empty path raises
// EInOutError "Unable to create directory". Returns false on Cancel.
bool SelectDirectory(const TDirectoryChooser& chooser, std::string& directory);

}  // namespace editor
