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
// help
void TForm1::N2Click() {}
void TForm1::N6Click() {}
void TForm1::N11Click() {}
void TForm1::xls1Click() {}
void TForm1::N8Click() {}
void TForm1::N7Click() {}
void TForm1::N9Click() {}
void TForm1::N10Click() {}

} // namespace altavan
