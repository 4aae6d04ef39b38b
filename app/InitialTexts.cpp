/*
 * Builds the window's starting texts from literals, each in its own form: the help and the script
 * as Unicode strings, the operation list as encoded bytes. The functions share no state, and each
 * call returns a fresh value.
 */
#include "app/InitialTexts.h"

#include <QStringList>

#include "base/Gbk.h"

namespace padex::app {

// Each entry is one line, so a sentence too long for a line goes on in the next entry. The empty
// last entry makes the text end with a line feed.
QString InitialMemo2Text() {
    return QStringList{
        QStringLiteral("此设备内含鼠标键盘芯片，通过GPIO输入引脚触发模拟键盘按下"),
        QString(),
        QStringLiteral("触发方式说明："),
        QString(),
        QStringLiteral(
            "下降沿触发：输入引脚由高电平变为低电平时触发，对应于按键按下的过程，一直按着"),
        QStringLiteral("也只触发一次，通常都用此方式"),
        QStringLiteral("上升沿触发：输入引脚由低电平变为高电平时触发，对应于按键松开的过程"),
        QStringLiteral("边沿触发： 上升沿或下降沿都触发，即按键按下和松开都会触发"),
        QStringLiteral("低电平触发： 输入引脚为低电平0V时触发，即按键按下时，一直按着会一直触发"),
        QStringLiteral(
            "高电平触发：输入引脚默认为高电平，除非你的外部传感器平时输出低电平否则不要用"),
        QStringLiteral("此方式"),
        QString(),
    }
        .join(QLatin1Char('\n'));
}

QString InitialScriptText() {
    static const char* const kLines[] = {
        "",
        "",
        "a=5;",
        "b=10",
        "--MsgBox(a+b);",
        "  ",
        "",
        "  sleep(3000);",
        "",
        "hid(\"KEYBOARD\",\"00 00 04 00 00 00 00 00 \",false)",
        "  sleep(100);",
        "hid(\"KEYBOARD\",\"00 00 00 00 00 00 00 00 \",false)",
        "",
        "hid(\"KEYBOARD\",\"00 00 05 00 00 00 00 00 \",false);",
        "  sleep(100);",
        "hid(\"KEYBOARD\",\"00 00 00 00 00 00 00 00 \",false)",
        " sleep(300);",
        "hid(\"KEYBOARD\",\"00 00 06 00 00 00 00 00 \",false);",
        "  sleep(100);",
        "hid(\"KEYBOARD\",\"00 00 00 00 00 00 00 00 \",false)",
        " sleep(300);",
        "hid(\"KEYBOARD\",\"00 00 04 00 00 00 00 00 \",false);",
        "  sleep(100);",
        "hid(\"KEYBOARD\",\"00 00 00 00 00 00 00 00 \",false)",
        "  sleep(100);",
        "",
        "myprint(\"Hello World！\"..(_VERSION))",
    };
    QStringList lines;
    // The last line holds a full-width exclamation mark, so the bytes must be decoded as UTF-8,
    // not Latin-1.
    for (const char* l : kLines) lines << QString::fromUtf8(l);
    // The separator goes only between entries: the two empty ones at the top become blank lines,
    // and nothing follows the last.
    return lines.join(QStringLiteral("\r\n"));
}

std::vector<std::string> InitialOperationLines() {
    std::vector<std::string> lines;
    // A Chinese character takes two bytes in GBK and three in UTF-8, so the first line shrinks
    // from 23 bytes to 19.
    for (const char* l :
         {"运行程序 |notepad|2", "按下键盘 |a|1", "按下键盘 |[ENTER]|1", "鼠标点击坐标 |333,290|1"})
        lines.push_back(Utf8ToGbk(l));
    return lines;
}

}  // namespace padex::app
