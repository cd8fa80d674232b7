// OperatorFrame: the part every tool window shares - the user-data line with its
// hex echo, Send and (where the tool has one) the repeat controls; the list of
// telegrams sent; the page control with the monitor list and the data view; the
// status panels; and the gap column of the lists with its context-menu toggle.
//
// A tool configures it (list headers and ASCII rules, where the echo and Send sit,
// the repeat's intervals, the panels) and embeds it as its central widget; the
// window keeps its own menus, further pages, texts and protocol calls. Enter in the
// user-data line presses Send, since Qt has no default button outside a dialog.
// The frame does not send: Send and a due repeat reach the window as signals.
// The frame does not size its lists to the window or own a context menu beyond
// the gap toggle; a tool with a popup of its own adds gapToggle() to it.
#pragma once

#include "common/core/hex_box_layout.h"
#include "common/core/list_columns.h"
#include "common/core/repeat_schedule.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QStatusBar;
class QVBoxLayout;

namespace bb {

class DataViewPanel;
class RepeatController;
class SettingsKey;

struct TelegramListConfig {
    QStringList headers{"time", "length", "data(hex)", "data(ASCII)"};
    AsciiRule ascii = AsciiRule::Latin1;
    TelegramListView::Scroll scroll = TelegramListView::Scroll::BringIntoView;
    QString caption;  // a label above the list; empty: none
    QString objectName;
    // With a caption: the names of the caption and of the box that holds it and the
    // list, and the spacing between them (-1: the style's).
    QString captionName;
    QString boxName;
    int captionSpacing = -1;
    // Column widths set once the model is in; -1 keeps the view's own width.
    QList<int> columnWidths;
};

struct RepeatControlsConfig {
    RepeatRules rules;
    QString buttonName = "Button1";
    QString intervalName = "ComboBox1";
    QString incrementName = "CheckBox1";
    QString labelName = "Label3";
    QString initialLabel = "Autorepeat Off";  // until the first switch
    QString onLabel = "Autorepeat On";
    QString offLabel = "Autorepeat Off";
    // What Increment steps on: the combo box's current item, or the history entry
    // the operator last picked from the list (typing forgets it), which the repeat
    // then puts into the line as text.
    enum class Increment { ComboIndex, SelectedEntry };
    Increment increment = Increment::ComboIndex;
};

struct StatusPanelsConfig {
    std::vector<int> stretches;  // one per panel
    bool sunken = false;
    std::vector<int> minimumWidths;  // per panel; missing or 0: none
};

struct OperatorFrameConfig {
    enum class EchoPlacement {
        UnderLine,     // in the line's own column, under the combo box
        LabelledRow,   // in a row of its own behind `echoLabel`
        // In a panel of its own, `topPanelHeight` high, laid out as a grid: the line
        // over two rows, Send right of its combo box, the echo behind `echoLabel` in
        // the row under them, the repeat controls at the right. Send sits where the
        // grid puts it, whatever `send` says.
        PanelGrid,
    };
    enum class SendPlacement {
        Column,             // a column right of the line: Send, then the repeat rows
        BesideLineBottom,   // right of the line, level with its bottom
    };

    UserDataLineConfig line;
    QString lineLabel;  // empty: the common label
    QString echoName = "Edit2";
    EchoPlacement echo = EchoPlacement::UnderLine;
    QString echoLabel;
    int topPanelHeight = 0;  // PanelGrid only
    QString sendName = "SendBtn";
    SendPlacement send = SendPlacement::Column;
    std::optional<RepeatControlsConfig> repeat;

    TelegramListConfig output;
    TelegramListConfig monitor;
    // False: the frame builds no monitor list and the page control starts with
    // "Data"; the tool puts a monitor page of its own in front (Brisel's input list
    // has an identifier column). monitorModel() and monitorView() are then null.
    bool monitorList = true;
    QString monitorTab = "Monitor";
    QString dataTab = "Data";
    QTabWidget::TabPosition tabPosition = QTabWidget::North;
    HexBoxVariant dataVariant;
    QStringList dataCaptions{"hex", "dez", "ASCII"};
    // How the sent list and the page control share the height (-1: the splitter's own way).
    int outputStretch = 1;
    int pagesStretch = 2;
    // The splitter's first sizes; empty: as the stretches share the height.
    QList<int> splitterSizes;
    // The line area sits in the splitter's upper pane above the output list (in a
    // box with the style's margins) instead of above the splitter.
    bool lineInSplitter = false;
    // The frame's own margins and spacing (-1: the style's).
    int margin = -1;
    int spacing = -1;
    // A row under the page control for the tool's own controls (addBelowPages).
    bool pagesFooter = false;

    ListColumnSplit outputColumns;
    QString gapToggleText = "Gap to previous (ms)";
    QString gapHeader = "gap(ms)";
    StatusPanelsConfig panels;
};

class OperatorFrame : public QWidget {
    Q_OBJECT
public:
    // The registry value that remembers the gap column, in the tool's key.
    static constexpr const char* kGapColumnValue = "GapColumn";

    explicit OperatorFrame(const OperatorFrameConfig& config, QWidget* parent = nullptr);

    UserDataLine* line() const { return m_line; }
    QPushButton* sendButton() const { return m_send; }
    // The repeat controls; null without a repeat.
    RepeatController* repeat() const { return m_repeat; }
    QPushButton* repeatButton() const { return m_repeatButton; }
    QComboBox* repeatInterval() const { return m_repeatInterval; }
    QCheckBox* increment() const { return m_increment; }
    QLabel* repeatLabel() const { return m_repeatLabel; }

    TelegramListModel* outputModel() const { return m_outputModel; }
    TelegramListView* outputView() const { return m_outputView; }
    TelegramListModel* monitorModel() const { return m_monitorModel; }
    TelegramListView* monitorView() const { return m_monitorView; }
    QTabWidget* pages() const { return m_pages; }
    DataViewPanel* dataView() const { return m_dataView; }

    // Adds the configured panels to a status bar (the window's own).
    void addStatusPanels(QStatusBar* bar);
    const QList<QLabel*>& statusPanels() const { return m_panels; }

    // The caption above the output list and the box holding both; null without a caption.
    QLabel* outputCaption() const { return m_outputCaption; }
    QWidget* outputBox() const { return m_outputBox; }
    // The splitter between the output list and the page control.
    QSplitter* splitter() const { return m_split; }
    // Puts a control of the tool's under the page control (needs `pagesFooter`).
    void addBelowPages(QWidget* widget, Qt::Alignment alignment = {});

    // Sizes the output list's columns to its present width.
    void sizeOutputColumns();
    // The same for the monitor list, to its own width and by the output list's split.
    void sizeMonitorColumns();
    // Gives the monitor list the output list's headings and column widths.
    void copyOutputColumnsToMonitor();

    // The history entry Increment steps on from (SelectedEntry), -1 for none; and
    // the line's history emptied, which also forgets the entry.
    int selectedHistoryIndex() const { return m_selectedHistory; }
    void clearLineHistory();

    // The gap column of both lists, and its toggle in the lists' context menus.
    QAction* gapToggle() const { return m_gapToggle; }
    void setGapColumnShown(bool shown);
    bool gapColumnShown() const;
    void loadFrameSettings(const SettingsKey& key);
    void storeFrameSettings(SettingsKey& key) const;

signals:
    // Send was pressed (the button, or Enter in the line while Send is enabled).
    void sendClicked();
    // The repeat is due: the line has been stepped (Increment) and evaluated.
    void repeatDue(int sends);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* buildLineArea();
    QWidget* buildTopPanel();
    void buildRepeatControls(QWidget* area);
    void connectLineAndRepeat();
    QWidget* buildList(const TelegramListConfig& c, TelegramListModel*& model, TelegramListView*& view,
                       bool zeroMargins, QLabel** caption = nullptr);
    void sizeColumns(TelegramListView* view);
    void stepHistory();
    void onRepeatDue(int sends);

    OperatorFrameConfig m_config;
    UserDataLine* m_line = nullptr;
    QPushButton* m_send = nullptr;
    RepeatController* m_repeat = nullptr;
    QPushButton* m_repeatButton = nullptr;
    QComboBox* m_repeatInterval = nullptr;
    QCheckBox* m_increment = nullptr;
    QLabel* m_repeatLabel = nullptr;
    TelegramListModel* m_outputModel = nullptr;
    TelegramListView* m_outputView = nullptr;
    TelegramListModel* m_monitorModel = nullptr;
    TelegramListView* m_monitorView = nullptr;
    QLabel* m_outputCaption = nullptr;
    QWidget* m_outputBox = nullptr;
    QSplitter* m_split = nullptr;
    QTabWidget* m_pages = nullptr;
    QVBoxLayout* m_pagesColumn = nullptr;
    DataViewPanel* m_dataView = nullptr;
    QList<QLabel*> m_panels;
    QAction* m_gapToggle = nullptr;
    int m_selectedHistory = -1;
};

}  // namespace bb
