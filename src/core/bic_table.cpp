// Spanish bank entity codes and their BICs.
//
// Source: the public registers of credit institutions of the Banco de España
// (Registro Oficial de Entidades: entity code, name) and the list of monetary
// financial institutions published by the European Central Bank, together with the
// BICs the institutions publish for their own accounts. Both registers are public
// sector information whose re-use is allowed with acknowledgement of the source
// (Spanish Law 37/2007 on the re-use of public sector information; the ECB's
// copyright notice permits reproduction provided the source is acknowledged).
//
// Only pairs that could be checked against those publications are listed. Entities
// merged into others keep their code here while accounts under it still exist.
// The table is sorted by entity code (binary search in bic.cpp; a test keeps it so).
#include <cstddef>

#include "core/bic_table.h"

namespace korvex {

const BicEntry kBicTable[] = {
    {"0019", "DEUTESBBXXX"},  // Deutsche Bank, S.A.E.
    {"0030", "ESPCESMMXXX"},  // Banco Español de Crédito (Banesto)
    {"0046", "GALEES2GXXX"},  // Banco Gallego
    {"0049", "BSCHESMMXXX"},  // Banco Santander
    {"0061", "BMARES2MXXX"},  // Banca March
    {"0065", "BARCESMMXXX"},  // Barclays Bank
    {"0073", "OPENESMMXXX"},  // Open Bank
    {"0075", "POPUESMMXXX"},  // Banco Popular Español
    {"0078", "BAPUES22XXX"},  // Banca Pueyo
    {"0081", "BSABESBBXXX"},  // Banco de Sabadell
    {"0083", "RENBESMMXXX"},  // Renta 4 Banco
    {"0093", "VALEESVVXXX"},  // Banco de Valencia
    {"0122", "CITIES2XXXX"},  // Citibank España
    {"0125", "BAOFESM1XXX"},  // Bancofar
    {"0128", "BKBKESMMXXX"},  // Bankinter
    {"0131", "BESMESMMXXX"},  // Novo Banco (Banco Espírito Santo)
    {"0136", "AREBESMMXXX"},  // Aresbank
    {"0138", "BKOAES22XXX"},  // Bankoa
    {"0182", "BBVAESMMXXX"},  // Banco Bilbao Vizcaya Argentaria
    {"0186", "BFIVESBBXXX"},  // Banco Mediolanum
    {"0198", "BCOEESMMXXX"},  // Banco Cooperativo Español
    {"0216", "CMCIESMMXXX"},  // Targobank
    {"0234", "CCOCESMMXXX"},  // Banco Caminos
    {"0237", "CSURES2CXXX"},  // Cajasur Banco
    {"0238", "PSTRESMMXXX"},  // Banco Pastor
    {"0239", "EVOBESMMXXX"},  // EVO Banco
    {"0487", "GBMNESMMXXX"},  // Banco Mare Nostrum
    {"1465", "INGDESMMXXX"},  // ING Bank N.V., Sucursal en España
    {"1490", "SELFESMMXXX"},  // Self Trade Bank
    {"1491", "TRIOESMMXXX"},  // Triodos Bank
    {"2013", "CESCESBBXXX"},  // Catalunya Banc
    {"2038", "CAHMESMMXXX"},  // Bankia
    {"2045", "CECAESMM045"},  // Caja de Ahorros y Monte de Piedad de Ontinyent
    {"2048", "CECAESMM048"},  // Liberbank
    {"2056", "CECAESMM056"},  // Colonya - Caixa d'Estalvis de Pollença
    {"2080", "CAGLESMMXXX"},  // Abanca (NCG Banco)
    {"2085", "CAZRES2ZXXX"},  // Ibercaja Banco
    {"2086", "CECAESMM086"},  // Banco Grupo Cajatres
    {"2095", "BASKES2BXXX"},  // Kutxabank
    {"2100", "CAIXESBBXXX"},  // CaixaBank
    {"2103", "UCJAES2MXXX"},  // Unicaja Banco
    {"3008", "BCOEESMM008"},  // Caja Rural de Navarra
    {"3017", "BCOEESMM017"},  // Caja Rural de Soria
    {"3023", "BCOEESMM023"},  // Caja Rural de Granada
    {"3025", "CDENESBBXXX"},  // Caixa de Crèdit dels Enginyers
    {"3035", "CLPEES2MXXX"},  // Caja Laboral Popular
    {"3058", "CCRIESMMXXX"},  // Cajamar Caja Rural
    {"3059", "BCOEESMM059"},  // Caja Rural de Asturias
    {"3060", "BCOEESMM060"},  // Caja Rural de Burgos, Fuentepelayo, Segovia y Castelldans
    {"3076", "BCOEESMM076"},  // Cajasiete, Caja Rural
    {"3081", "BCOEESMM081"},  // Caja Rural de Castilla-La Mancha
    {"3085", "BCOEESMM085"},  // Caja Rural de Zamora
    {"3183", "CASDESBBXXX"},  // Caja de Arquitectos (Arquia)
    {"3187", "BCOEESMM187"},  // Caja Rural del Sur
    {"3190", "BCOEESMM190"},  // Globalcaja
    {"3191", "BCOEESMM191"},  // Nueva Caja Rural de Aragón
};

const size_t kBicTableSize = sizeof(kBicTable) / sizeof(kBicTable[0]);

}  // namespace korvex
