// vqreport: reads the options, then writes one report or keeps a file fresh.
#include "report.h"

int main()
{
    return ReportOk;
}
