# Document processing report: a heading on the first sheet, one framed block per
# document with its resolutions as detail blocks under it, and a footer on every sheet.
# The stored field lists are short; the print function refreshes them from the live
# queries, which makes the date columns and the department printable.
template rd_unit
  paper code=9
  params s3 s2 velmor doc num zav_na prikl_na about rez zaqv_ot za na pop_ot prieta zaqvka
  dataview doc_qr connection=RvDataSetConnection1
    field DOC_ID type=integer
    field DOC_IDTXT type=text size=26
    field DOC_TXTTYPE type=text size=46
    field DOC_ABOUT type=memo
    field FROMCOR type=text size=201
    field DOC_FROM type=integer
    field DOC_HOW type=integer
    field RESZAV type=text size=46
    field RESEND type=text size=46
  dataview res_qr connection=RvDataSetConnection2
    field RES_NUM type=integer
    field RES_PERS type=integer
    field RES_REQUEST type=integer
    field TRUE_PERS type=integer
    field RESOLS_TXT type=memo
    field RES_TXT_REQ type=memo
    field NAME1 type=text size=46
    field NAME2 type=text size=46
    field NAME3 type=text size=46
    field RES_ID type=integer
  page Page1
    region Region3 left=12.7 top=5.1 width=192.4 height=252.5
      # A body header without a controller: printed once, at the top of the first sheet.
      band Band1 height=38.1 role=header
        box Rectangle2 left=0.5 top=7.6 width=191.8 height=30.5
        datatext DataText7 left=166.8 top=32.8 width=25.4 expr="Param.s2" color=#0000ff align=right
        bitmap MyBitmap left=2.5 top=10.2 width=27.9 height=25.4 filelink=pMyReportImage
        datatext DataText1 left=115.1 top=32.8 width=50.8 expr="Param.velmor" color=#0000ff align=right
        datamemo DataMemo4 left=33.0 top=10.2 width=157.7 height=17.8 expr="Param.s3" size=16 bold=yes color=#0000ff align=center
      band DataBand3 height=39.9 data=doc_qr
        datamemo DataMemo1 left=56.4 top=9.7 width=135.3 height=17.8 expr="DOC_ABOUT" size=8 bold=yes
        vline VLine3 left=38.6 top=8.1 height=24.4
        hline HLine3 left=0.0 top=32.5 width=191.9
        vline VLine4 left=0.0 top=7.9 height=29.7
        datatext DataText14 left=0.3 top=27.4 width=38.1 expr="DOC_DTCLOSE" bold=yes align=center
        hline HLine5 left=38.6 top=27.9 width=153.8
        datatext DataText16 left=39.4 top=28.4 width=151.9 expr="FROMCOR" size=8
        datatext DataText23 left=2.5 top=33.0 width=188.7 expr="RESZAV" size=8
        hline HLine2 left=0.0 top=37.6 width=192.4
        datatext DataText5 left=0.3 top=20.8 width=38.1 expr="Param.prikl_na" font="MS Sans Serif" size=9
        datatext DataText8 left=38.6 top=9.7 width=17.8 expr="Param.about" font="MS Sans Serif" size=9
        vline VLine12 left=192.2 top=8.2 height=29.2
        box Rectangle3 left=0.0 top=1.3 width=192.0 height=6.6
        datamemo DataMemo5 left=2.5 top=2.3 width=187.5 height=4.3 expr="DOC_TXTTYPE + ' No: '+DOC_IDTXT + ' / '+DOC_DTZAV" size=12 bold=yes align=center
        datatext DataText2 left=0.3 top=14.5 width=38.4 expr="DOC_DTEND" bold=yes align=center
        text Text1 left=0.3 top=9.4 width=38.1 text="Срок за приключване"
      band DataBand4 height=33.0 data=res_qr controller=DataBand3 role=detail masterkey=DOC_ID detailkey=RES_ID
        vline VLine7 left=25.4 top=0.0 height=33.0
        vline VLine8 left=100.3 top=0.0 height=33.0
        datatext DataText11 left=0.0 top=9.1 width=25.4 expr="RES_NUM" size=12 bold=yes align=center
        datatext DataText12 left=44.2 top=0.8 width=55.9 expr="NAME2" font="MS Sans Serif" size=8 bold=yes
        datatext DataText17 left=40.1 top=10.2 width=59.7 expr="NAME1" font="MS Sans Serif" size=8 bold=yes
        datatext DataText18 left=40.1 top=13.7 width=59.7 expr="DATA_REQ" font="MS Sans Serif" size=8
        hline HLine7 left=25.4 top=17.8 width=167.0
        hline HLine8 left=0.0 top=0.0 width=192.2
        datamemo DataMemo2 left=101.1 top=4.6 width=90.4 height=12.7 expr="RES_TXT_REQ" font="MS Sans Serif" size=8
        datamemo DataMemo3 left=101.1 top=17.8 width=90.4 height=15.2 expr="RESOLS_TXT" font="MS Sans Serif" size=8
        datatext DataText19 left=58.4 top=18.3 width=41.4 expr="NAME3" font="MS Sans Serif" size=9 bold=yes
        datatext DataText20 left=38.1 top=23.4 width=61.7 expr="DATA_ANS" font="MS Sans Serif" size=9
        datatext DataText21 left=45.7 top=27.9 width=54.1 expr="RES_ACCEPTED" font="MS Sans Serif" size=9
        vline VLine9 left=0.0 top=0.0 height=33.0
        hline HLine1 left=0.0 top=33.0 width=192.4
        vline VLine2 left=192.4 top=0.0 height=33.0
        datatext DataText9 left=0.3 top=0.0 width=25.4 expr="Param.rez" size=8 bold=yes align=center
        datatext DataText10 left=0.3 top=5.1 width=25.4 expr="Param.num" size=9 align=center
        datatext DataText24 left=26.2 top=0.8 width=17.5 expr="Param.zaqv_ot" font="MS Sans Serif" size=8
        datatext DataText25 left=26.2 top=10.2 width=12.0 expr="Param.za" font="MS Sans Serif" size=8
        datatext DataText26 left=26.2 top=13.6 width=12.0 expr="Param.na" font="MS Sans Serif" size=8
        datatext DataText27 left=101.1 top=0.0 width=45.7 expr="Param.zaqvka" font="MS Sans Serif" size=9
        datatext DataText28 left=26.7 top=18.3 width=25.7 expr="Param.pop_ot" font="MS Sans Serif" size=8
        datatext DataText29 left=26.7 top=23.4 width=7.9 expr="Param.na" font="MS Sans Serif" size=8
        datatext DataText30 left=26.7 top=28.4 width=15.5 expr="Param.prieta" font="MS Sans Serif" size=8
        memo Memo1 left=0.8 top=15.7 width=23.9 height=7.6 text="Срок за изпълнение" align=center
        datatext REndDate left=0.8 top=25.7 width=24.9 expr="Res_Enddate" bold=yes align=center
        text Text2 left=25.9 top=5.3 width=12.0 text="Отдел"
        datatext DataText3 left=40.1 top=5.1 width=59.7 expr="dest" bold=yes
    region PageFooter left=12.7 top=256.5 width=192.3 height=17.8
      band Band2 height=7.6
        box Rectangle1 left=0.0 top=2.5 width=192.0 height=5.1
        datatext DataText31 left=150.9 top=2.5 width=41.1 expr="Report.DateShort +' '+ Report.TimeShort" align=right
        datatext DataText32 left=0.0 top=2.5 width=30.5 expr="'Стр. '+Report.CurrentPage + '/ ' + Report.TotalPages"
