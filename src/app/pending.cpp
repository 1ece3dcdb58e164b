// Temporary empty definitions of handlers whose subsystem has not landed yet, so that the
// program and the GUI tests link meanwhile. Each subsystem deletes its own lines here when it
// lands its real definitions; the file goes when it is empty.
#include "app/form1.h"

namespace altavan {

// results
void TForm1::ResetValueLines() {}
void TForm1::ResetDisplacementIndex() {}
void TForm1::RecordValue(double) {}
void TForm1::ShowTable() {}
void TForm1::Button4Click() {}
void TForm1::N5Click() {}

} // namespace altavan
