# Signature information sheet: heading with logo and organisation, the file and its
# document, a ruled table with one row per signature, and a footer on every sheet.
# The heading and document block stand on the page, so every sheet repeats them.
template OrvRep
  paper code=-1 orientation=default
  params s1 s2 s3 s4 s5 s6 pMyReportImage title dok_num about slujitel data sust nivo validen str dobaven
  dataview DataView1 connection=RvDataSetConnection2
    field FTPS_COMENT type=text size=201
    field FTPS_UNOTE type=text size=201
    field DOC_TXTTYPE type=text size=46
    field DOC_IDTXT type=text size=26
    field DOC_DTZAV type=datetime
    field DOC_ABOUT type=memo
  dataview DataView2 connection=RvDataSetConnection3
    field num type=integer
    field sState type=text size=21
    field sPerson type=text size=51
    field sdate type=text size=21
    field slevel type=text size=3
  page Page1
    # Listed in drawing order.
    datatext DataText1 left=48.3 top=53.3 width=160.0 expr="Param.s1" font="MS Sans Serif" size=10
    datatext DataText2 left=48.3 top=58.4 width=160.0 expr="Param.s2" font="MS Sans Serif" size=10
    text Text5 left=91.4 top=71.1 width=7.6 text="/" font="MS Sans Serif" size=10
    datatext DataText3 left=53.3 top=71.1 width=35.6 view=DataView1 expr="DOC_IDTXT" font="MS Sans Serif" size=10 bold=yes
    datatext DataText4 left=94.0 top=71.1 width=35.6 view=DataView1 expr="DOC_DTZAV" font="MS Sans Serif" size=10 bold=yes
    datamemo DataMemo1 left=33.0 top=81.3 width=177.8 height=17.8 view=DataView1 expr="DOC_ABOUT" font="MS Sans Serif" size=10
    text Text6 left=5.1 top=114.3 width=205.7 text="Файлът е подписан от" font="MS Sans Serif" size=14 bold=yes align=center
    datatext DataText10 left=43.2 top=10.2 width=167.6 expr="Param.s3" font="MS Sans Serif" size=18 bold=yes align=center
    datatext DataText11 left=12.7 top=53.3 width=25.4 expr="Param.s4" font="MS Sans Serif" size=10 bold=yes
    bitmap MyBitmap left=12.7 top=7.6 width=27.9 height=25.4 filelink=pMyReportImage
    datatext DataText16 left=12.7 top=58.4 width=35.6 expr="Param.dobaven" font="MS Sans Serif" size=10 bold=yes
    datatext DataText17 left=12.7 top=71.1 width=40.6 expr="Param.dok_num" font="MS Sans Serif" size=10
    datatext DataText18 left=12.7 top=81.3 width=20.3 expr="Param.about" font="MS Sans Serif" size=10
    datamemo DataMemo2 left=5.1 top=35.6 width=199.5 height=15.2 expr="Param.title" font="MS Sans Serif" size=16 bold=yes align=center
    region Region1 left=5.1 top=121.9 width=205.7 height=137.2
      # Table header: once, before the first signature; not repeated on continuation sheets.
      band Band1 height=7.6 controller=DataBand1 role=header occasions=first
        text Text8 left=2.5 top=0.0 width=7.6 text="№" font="MS Sans Serif" size=10
        hline HLine1 left=0.0 top=0.0 width=199.5
        vline VLine1 left=12.7 top=0.0 height=7.6
        vline VLine3 left=73.7 top=0.0 height=7.6
        vline VLine5 left=104.1 top=0.0 height=7.6
        vline VLine8 left=160.0 top=0.0 height=7.6
        hline HLine3 left=0.0 top=7.6 width=199.5
        vline VLine11 left=0.0 top=0.0 height=7.6
        vline VLine12 left=199.5 top=0.0 height=7.6
        datatext DataText19 left=15.2 top=0.0 width=58.4 expr="Param.slujitel" font="MS Sans Serif" size=10
        datatext DataText20 left=76.2 top=0.0 width=27.9 expr="Param.data" font="MS Sans Serif" size=10
        datatext DataText21 left=106.7 top=0.0 width=53.3 expr="Param.sust" font="MS Sans Serif" size=10
        datatext DataText22 left=162.6 top=0.0 width=35.6 expr="Param.nivo" font="MS Sans Serif" size=10
      band DataBand1 height=5.1 data=DataView2 occasions=first,newpage
        datatext DataText5 left=2.5 top=0.0 width=10.2 expr="num" font="MS Sans Serif" size=10
        datatext DataText6 left=15.2 top=0.0 width=58.4 expr="sPerson" font="MS Sans Serif" size=10 bold=yes
        datatext DataText7 left=76.2 top=0.0 width=27.9 expr="sdate" font="MS Sans Serif" size=10
        datatext DataText8 left=106.7 top=0.0 width=53.3 expr="sState" font="MS Sans Serif" size=10
        datatext DataText9 left=162.6 top=0.0 width=25.4 expr="slevel" font="MS Sans Serif" size=10
        vline VLine2 left=12.7 top=0.0 height=5.1
        hline HLine2 left=0.0 top=0.0 width=199.5
        vline VLine4 left=73.7 top=0.0 height=5.1
        vline VLine6 left=104.1 top=0.0 height=5.1
        vline VLine7 left=160.0 top=0.0 height=5.1
        hline HLine4 left=0.0 top=5.1 width=199.5
        vline VLine9 left=0.0 top=0.0 height=5.1
        vline VLine10 left=199.5 top=0.0 height=5.1
    region Region2 left=5.1 top=259.1 width=205.7 height=20.3
      # Its controller lies in another region, so it prints on its own; the
      # region never runs out of room, so the footer is on every sheet.
      band Band2 height=12.7 controller=DataBand1 role=footer
        datatext DataText12 left=139.7 top=5.1 width=59.8 expr="Param.s5" font="MS Sans Serif" size=10 align=right
        datatext DataText13 left=48.3 top=5.1 width=91.4 expr="Param.s6" font="MS Sans Serif" size=10 align=center
        datatext DataText14 left=2.5 top=5.1 width=45.7 expr="Param.str + Report.CurrentPage + '  ' + Report.DateShort + ' ' + Report.TimeShort" font="MS Sans Serif" size=10
        datatext DataText23 left=2.5 top=0.0 width=198.1 expr="Param.validen" font="MS Sans Serif" size=10 bold=yes italic=yes
        vline VLine13 left=199.5 top=0.0 height=10.2
        hline HLine5 left=0.0 top=10.2 width=199.5
        vline VLine14 left=0.0 top=0.0 height=10.2
        hline HLine6 left=0.0 top=0.0 width=199.5
