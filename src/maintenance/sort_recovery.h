// Putting right what an interrupted sort left: a run that was killed or
// failed while the alphabetiser had a form file's contents in orderfrm.tmp.
#pragma once

namespace tessera {

class Diagnostics;
class PendingSorts;
class Platform;

// Runs before anything else looks at the collection. With a sort journal
// (orderfrm.jnl) the form file it names gets its contents back: orderfrm.tmp
// goes back under that name, unless the file already holds every entry of
// orderfrm.tmp (then orderfrm.tmp is just deleted); the file goes on the
// pending list, to be sorted again. An orderfrm.tmp without a journal (left
// by an older version) is put back only where its entries leave no doubt
// whose they are. Where it cannot be sure, or where orderfrm.tmp is a link,
// the run ends with a message that says what to do, and nothing is changed.
void recover_interrupted_sort(Platform& platform, Diagnostics& diag, PendingSorts& pending);

}  // namespace tessera
