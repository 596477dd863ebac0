// The settings page's sections and sub-tabs as data: the parameters each shows, how each field
// is edited, where its choices come from, and the methods that load and save it. The page draws
// every tab from this table; the function keys and the bank accounts have panels of their own.

const sw = (id, label, extra = {}) => ({ id, label, kind: 'switch', ...extra });
const sel = (id, label, options, extra = {}) => ({ id, label, kind: 'select', options, ...extra });
const inp = (id, label, extra = {}) => ({ id, label, kind: 'input', ...extra });

const BAUDS = ['1200', '2400', '4800', '9600', '19200', '38400', '57600', '115200'];
const DATA_BITS = ['5', '6', '7', '8'];
const STOP_BITS = ['1', '1.5', '2'];
const PARITY = ['N', 'O', 'E'];

/** The drawer command of the reset: ASCII values separated by ",". */
export const DRAWER_RESET = '27,112,0,128,128';

/** The receipt layout of the reset. */
export const RECEIPT_RESET = {
  xp_prt_len: '40',
  pos_prn_num: '1',
  pos_prn_branchname: '1',
  pos_prn_itemname: '1',
  pos_prn_dis_amt: '1',
  pos_prn_footer1: '',
  pos_prn_sheetno_code: '0',
  pos_prn_source: '1',
  pos_prn_zbm: '0',
  pos_serialno: '0',
};

export const SECTIONS = [
  {
    id: 'pos',
    title: 'POS',
    tabs: [
      {
        id: 'pos',
        title: 'POS',
        load: 'LoadPosParam',
        save: 'SavePosParam',
        fields: [
          sw('random_num', '启用随机小票号'),
          sw('studydisplay', '开启“培训”模式'),
          sw('pos_tts_open', '支付语音'),
          sw('pos_tts_open_amount', '播报金额', { showIf: (v) => v.pos_tts_open === '1' }),
          sw('posshutdown', '退出系统后自动关机'),
        ],
        links: [
          { label: '预设商品', to: '/goodsPreset' },
          { label: '更多 F4', to: '/settingmore', key: 'F4' },
        ],
      },
    ],
  },
  { id: 'hotkey', title: '快捷键', panel: 'hotkey' },
  {
    id: 'print',
    title: '打印&钱箱',
    tabs: [
      {
        id: 'printer',
        title: '打印机',
        load: 'LoadPrinterParam',
        save: 'SavePosParam',
        fields: [
          sel('printername', '请选择设备型号', 'PrinterList'),
          sel('printerport', '请选择设备端口', 'PortList'),
          sw('pc_isfreshway', '生鲜打印方式'),
          sw('select_win_print', 'Windows打印机'),
          sel('win_printer', '请选择驱动打印', 'GetWinPrinters', { showIf: (v) => v.select_win_print === '1' }),
          inp('pos_print_buffer', '打印间隔', { unit: 'ms', filter: 'number' }),
        ],
      },
      {
        id: 'receipt',
        title: '小票',
        load: 'LoadPosParam',
        save: 'SavePosParam',
        reset: 'receipt',
        test: 'TestSalePrint',
        preview: true,
        fields: [
          sel('xp_prt_len', '打印机纸宽', ['32', '40', '58', '80']),
          inp('pos_prn_num', '打印份数', { filter: 'number' }),
          sw('pos_prn_branchname', '打印门店名称'),
          sw('pos_prn_itemname', '打印商品名称'),
          sw('pos_prn_dis_amt', '打印优惠金额'),
          inp('pos_prn_footer1', '票尾信息'),
          sw('pos_prn_sheetno_code', '打印单号条码'),
          sw('pos_prn_source', '打印原价'),
          sw('pos_prn_zbm', '打印自编码'),
          sw('pos_serialno', '打印序列号'),
        ],
      },
      {
        id: 'drawer',
        title: '钱箱',
        load: 'LoadPrinterParam',
        save: 'SavePosParam',
        reset: 'drawer',
        drawerTest: true,
        fields: [
          inp('drawer_ord', '钱箱指令'),
          { id: 'drawer_ord_file', label: '选择驱动文件', kind: 'file', filters: [{ DisplayName: '程序(*.exe)', Pattern: '*.exe' }] },
          sw('win_print_cashbox', '由windows打印驱动控制开钱箱'),
        ],
      },
    ],
  },
  {
    id: 'device',
    title: '外设',
    tabs: [
      {
        id: 'dual',
        title: '双屏',
        load: 'LoadPosParam',
        save: 'SavePosParam',
        qr: true,
        pictures: true,
        fields: [
          sw('double_module', '开启双屏'),
          sw('show_item_list', '显示商品销售列表'),
          sw('show_vip', '显示会员信息、二维码'),
          sw('advert_pic_show', '显示广告图'),
          inp('play_pic_speed', '播放图片间隔', { filter: 'number', unit: '秒' }),
          sw('fullpage_show_pic', '闲时全屏播放广告'),
          inp('fullpage_play_pic_speed', '全屏播放图片间隔', { filter: 'number', unit: '秒' }),
          inp('fullpage_to_show_time', '无操作', { filter: 'number', unit: '秒全屏播放' }),
          { id: 'qr_code', label: '二维码', kind: 'text' },
        ],
      },
      {
        id: 'display',
        title: '客显',
        load: 'LoadDeviceParam',
        save: 'SaveDeviceParam',
        fields: [
          sel('custdisp_name', '客显型号', 'DisplayerList'),
          sel('custdisp_port', '客显端口', 'PortList'),
          sw('custdisp_single', '单行客显'),
        ],
      },
      {
        id: 'card',
        title: '读卡器',
        load: 'LoadDeviceParam',
        save: 'SaveDeviceParam',
        fields: [
          sel('vip_com', '读卡器端口', 'PortList'),
          sel('vip_baud', '波特率 ', BAUDS),
          inp('vip_ictype', '卡类型'),
          sel('vip_viptype', '读卡器型号', 'CardRWList'),
        ],
      },
      {
        id: 'osd',
        title: '叠加器',
        load: 'LoadDeviceParam',
        save: 'SaveDeviceParam',
        fields: [
          sw('pos_osd_used', '启用叠加器'),
          sel('pos_osd_type', '设备型号', 'OSDList'),
          inp('pos_osd_ip', '请输入设备对应的IP地址'),
          inp('pos_osd_prot', '端口', { filter: 'number' }),
          inp('pos_osd_sn', '授权码'),
          inp('pos_osd_text', '测试数据'),
        ],
      },
    ],
  },
  {
    id: 'scale',
    title: '秤相关',
    tabs: [
      {
        id: 'pcscale',
        title: 'PC秤',
        load: 'LoadScaleParam',
        save: 'SaveScaleParam',
        download: 'BalDownloadDll',
        fields: [sel('pc_scalestype', 'PC秤型号', 'PCList')],
      },
      {
        id: 'pricing',
        title: '计价秤',
        load: 'LoadScaleParam',
        save: 'SaveScaleParam',
        test: 'TestBalance',
        fields: [
          sel('pc_scalestype', 'PC秤型号', 'PCList'),
          sel('weight_com_machine', '计价秤型号', 'ScaleList'),
          sel('weight_com_port', '端口', 'PortList'),
          sel('weight_com_bond', '波特率', BAUDS),
          sel('weight_com_databit', '数据位', DATA_BITS),
          sel('weight_com_stopbit', '停止位', STOP_BITS),
          sel('weight_com_check', '校验位', PARITY),
        ],
      },
      {
        // The recognition type is switched at once (its program started) when picked; the tools
        // act on the type in use.
        id: 'ai',
        title: 'AI设置',
        load: 'LoadAiParm',
        save: 'SaveAiParm',
        aiTools: true,
        fields: [
          sel('ai_balance_type', 'Ai识别类型', 'AiTypeList', { onPick: 'AiTypeSelected' }),
          sel('ai_maxnum', '识别个数', 'AiMatchNumList'),
          sel('ai_matchrange', '识别范围', 'MatchRangeList'),
          inp('ai_clsrange', '类别范围', { placeholder: '示例：01/02/03，空为全部类别' }),
          sw('ai_nopic', '无图片商品不显示'),
          sw('ai_downloadpicall', '重新下载全部图片'),
        ],
      },
      {
        id: 'business',
        title: '业务设置',
        load: 'LoadScaleParam',
        save: 'SaveScaleParam',
        fields: [
          sw('check_ean13', '电子秤条码做EAN13码校验'),
          sw('pos_auto_get_weight', '自动取重'),
          sw('pos_continuity_get_weight', '连续取重'),
          sw('pos_is_showwgt', '重量确认窗口'),
          sw('pos_qty_to_kg', '公斤转市斤'),
        ],
      },
    ],
  },
  { id: 'bank', title: '其它扫码付', panel: 'bank' },
  {
    id: 'theme',
    title: '主题界面',
    tabs: [
      {
        id: 'theme',
        title: '主题界面',
        load: 'LoadPosParam',
        save: 'SavePosParam',
        fields: [
          sel('pos_theme_mode', '主题', [
            { value: '2', label: '浅色模式' },
            { value: '1', label: '深色模式' },
          ]),
          sw('touchmode', '触屏模式'),
          sel('pos_item_fontsize', '字号', [
            { value: '', label: '默认字号' },
            { value: 'large', label: '放大字号' },
            { value: 'larger', label: '超大字号' },
          ]),
          sel('pos_item_col', '列数', [
            { value: '3', label: '3列' },
            { value: '5', label: '5列' },
            { value: '7', label: '7列' },
          ]),
          sw('pos_item_showpicture', '商品图片'),
          sel('pos_item_picture_mode', '图片布局', [
            { value: '0', label: '上下结构' },
            { value: '1', label: '左右结构' },
          ]),
          sw('goods_menus', '商品菜单'),
        ],
      },
    ],
  },
];

/** The choices of a select field: fixed ones, or the list the tab's load answered. */
export function optionsOf(field, lists) {
  const src = Array.isArray(field.options) ? field.options : (lists && lists[field.options]) || [];
  return src
    .map((o) => {
      if (o && typeof o === 'object') {
        const value = o.value ?? o.SysVarId ?? '';
        return { value: String(value), label: String(o.label ?? o.SysVarName ?? value) };
      }
      return { value: String(o ?? ''), label: String(o ?? '') };
    })
    .filter((o) => o.value !== '' || o.label !== '');
}

/** The section and tab of a caller's `current` and `TabCurrentId`, or the first ones. */
export function findTab(sectionId, tabId) {
  const section = SECTIONS.find((s) => s.id === sectionId) || SECTIONS[0];
  const tabs = section.tabs || [];
  const tab = tabs.find((t) => t.id === tabId) || tabs[0] || null;
  return { section, tab };
}
