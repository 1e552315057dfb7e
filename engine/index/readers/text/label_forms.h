// The places in a script line that lead to a label, from the line's bytes alone (GBK: a byte
// that ends a double-byte character is never taken for "@", "|" or "]"):
//
//   dialog links      <领取/@领奖>, <输入/@@InPutString8>, <{[领取]=FCO=70}/@x>, <去/@x(2,C13)>
//   996 tags          <Button|x=10|link=@领奖>
//   merchant lists    (@buy @sell @repair)
//   command arguments GOTO @x, DELAYGOTO 10 @x, MOV S$x @x (a label kept in a variable)
//
// The command table of label arguments is here too: which argument of which command is a label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "index/labels/targets.h"

namespace tolvane::index {

struct LineTarget {
    std::size_t at = 0;       // where the target starts in the line (its "@")
    std::string_view target;  // marks and name as written ("@领奖", "@@x"), arguments and blanks left out
    LabelForm form = LabelForm::Link;
};

// The dialog links and 996 tag links of a line, added to `out`. A link whose name is blank
// (a bare "/@", full-width blanks) leads nowhere on purpose and is not one. A link's name runs
// to its ">" and may hold blanks (<去/@一 线 天1>); one with no ">" on the line ends at a blank.
// `open`: the "<" still open from the lines before, for a link continued on "^" lines.
void FindLinks(std::string_view line, std::vector<LineTarget>& out, int open = 0);

// How many "<" are still open at the end of `line`, from `open` before it.
int OpenAfter(std::string_view line, int open);

// The targets of a merchant function list: a line that starts with "(".
void FindListTargets(std::string_view line, std::vector<LineTarget>& out);

// Which arguments of a command (upper case, without prefixes) are labels: `position` (1-based,
// after the word; 0: none the table knows), or with `last` every argument from there on that
// looks like a label. `never`: the command's "@" arguments are no labels (CALLLUA names a Lua
// function, CHECKCONTAINSTEXT compares text). `marked`: only an argument written with "@" or "~"
// is one; a computed one without is not (GMEXECUTE ClearBag <$USERNAME> names a player).
struct LabelArgs {
    std::uint8_t position = 0;
    bool last = false;
    bool never = false;
    bool marked = false;
};
LabelArgs LabelArgsOf(std::string_view upperWord);
// The same for a word as the command table keys it (upper case, zero after it).
struct CommandKey;
LabelArgs LabelArgsOf(const CommandKey& key);

// Whether an argument names a label at run time (<$STR(S$x)>, @<$STR(S1)>).
bool IsComputedTarget(std::string_view argument);

}  // namespace tolvane::index
